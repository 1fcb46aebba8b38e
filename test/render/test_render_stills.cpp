// voska-render's PNG files: chosen show times and frame ranges, drawn with
// no display and read back; every refusal with its status and message, and
// nothing left under the output's name.
#include "render_run.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Follows links and doesn't ask what kind of file it finds: a folder counts as existing, a link
// that leads nowhere does not.
bool exists(std::string const& path)
{
    return access(path.c_str(), F_OK) == 0;
}

using render_stills = render_test;

// 5100: all 27 cells of the draining bar; low byte 236 shakes the frame by
// (-1.137, -1.702), rounded (-1, -2).  50: picture 5 inside its black margin.
TEST_F(render_stills, draws_the_show_times_asked_for)
{
    // The times are given latest first, and stdout must name the files in that order, so a
    // recorder that sorted them would fail here. 5100 is 19 * 256 + 236, which is where the low
    // byte 236 comes from.
    render_result const r = render("--size 1024x1024 --seed 5 out-%05u.png 5100 50");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out-05100.png\nout-00050.png\n");
    EXPECT_EQ(r.err, "");  // the loader's reports are held back

    image bar;
    ASSERT_TRUE(read_png(dir + "/out-05100.png", &bar));
    // The pixel positions below hold for 1024x1024 only, so a wrong size ends the test here
    // instead of as dozens of failed pixels.
    ASSERT_EQ(bar.width, 1024);
    ASSERT_EQ(bar.height, 1024);
    // Cells lie 20 pixels apart. Each position is written as its place in the unshaken frame, then
    // moved by the shake's (-1, -2): cell 0 is looked at in x = 251 and its gap in 260, cell 26 in
    // 771 and 780, all on row 382. A bar that is one cell short shows black at 771.
    for (int k = 0; k < 27; ++k) {
        EXPECT_TRUE(bar.is(252 + 20 * k - 1, 384 - 2, 255, 255, 255)) << "cell " << k;
        EXPECT_TRUE(bar.is(261 + 20 * k - 1, 384 - 2, 0, 0, 0)) << "gap " << k;
    }
    EXPECT_TRUE(bar.is(237, 382, 255, 255, 255));  // frame, 235..239
    // A point well away from the bar: a frame painted white all over would pass the cell checks'
    // white half, but not this.
    EXPECT_TRUE(bar.is(100, 100, 0, 0, 0));

    image five;
    ASSERT_TRUE(read_png(dir + "/out-00050.png", &five));
    // One point near the middle of each edge, 4 pixels in from it: 1019 is 1023 - 4.
    EXPECT_TRUE(five.is(4, 512, 0, 0, 0));
    EXPECT_TRUE(five.is(1019, 512, 0, 0, 0));
    EXPECT_TRUE(five.is(512, 4, 0, 0, 0));
    EXPECT_TRUE(five.is(512, 1019, 0, 0, 0));
    // Without this an entirely black frame would pass the four margin checks.
    EXPECT_FALSE(five.is(30, 30, 0, 0, 0));
}

TEST_F(render_stills, a_folder_gets_frame_files_and_is_made_if_missing)
{
    // "." is a folder that is there already, so the run has to add its file to it; the second run
    // below names one that has to be made.
    ASSERT_EQ(render("--size 64x36 --seed 5 . 9000").status, 0);
    EXPECT_TRUE(exists(dir + "/frame-09000.png"));

    render_result const r = render("--size 64x36 --seed 5 frames 9000 200");
    ASSERT_EQ(r.status, 0) << r.err;
    // listing() gives the names in sorted order, not in the order of the times on the command line
    // (9000 before 200).
    EXPECT_EQ(listing("frames"),
              (std::vector<std::string>{"frame-00200.png", "frame-09000.png"}));
}

TEST_F(render_stills, one_png_file_takes_one_time)
{
    ASSERT_EQ(render("--size 80x60 one.png 9000").status, 0);
    image img;
    ASSERT_TRUE(read_png(dir + "/one.png", &img));
    EXPECT_EQ(img.width, 80);
    EXPECT_EQ(img.height, 60);
    // The whole folder is compared, so a temporary left beside the picture would fail too. The
    // tex/ that the recorder draws from is not part of what listing() returns.
    EXPECT_EQ(listing(), std::vector<std::string>{"one.png"});
}

// Frame i at 30 frames a second is floor(i * 1000 / 30) ms: 1000, 1033,
// 1066 (not 1067), and 1100 is the end.  The shake moves every millisecond,
// so 1066 and 1067 are different pictures.
TEST_F(render_stills, a_range_holds_the_times_the_show_clock_reads)
{
    // Frames 30, 31 and 32 fall in the range: 32 * 1000 / 30 is 1066.67, cut to 1066. Frame 33
    // reads 1100, and --to is itself left out, so three files are expected and not four.
    render_result const r = render("--size 256x144 --seed 5 --fps 30 --from 1000 --to 1100 range");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(listing("range"), (std::vector<std::string>{"frame-01000.png", "frame-01033.png",
                                                          "frame-01066.png"}));
    // The same times asked for one by one, with the same size and seed, so that the time alone can
    // make two pictures differ. 1067 is added for the comparison at the end.
    ASSERT_EQ(render("--size 256x144 --seed 5 stills 1000 1033 1066 1067").status, 0);
    image still_1067;
    ASSERT_TRUE(read_png(dir + "/stills/frame-01067.png", &still_1067));
    // The right file name doesn't prove the right picture: a frame named 01066 could still be
    // drawn at another time. Comparing all the pixels with the still of that name settles it.
    for (char const* name : {"frame-01000.png", "frame-01033.png", "frame-01066.png"}) {
        image a, b;
        ASSERT_TRUE(read_png(dir + "/range/" + name, &a));
        ASSERT_TRUE(read_png(dir + "/stills/" + name, &b));
        EXPECT_EQ(a.rgb, b.rgb) << name;
    }
    image still_1066;
    ASSERT_TRUE(read_png(dir + "/stills/frame-01066.png", &still_1066));
    // Shows that the comparison above can tell one millisecond from the next; if these two were
    // equal, a range frame drawn at the rounded time would go unnoticed.
    EXPECT_NE(still_1066.rgb, still_1067.rgb);
}

struct refusal {
    char const* name;
    char const* args;
    char const* message;  // the first line on stderr
};

// GoogleTest finds this by the argument's type, so it must stay in the namespace of refusal;
// without it a failed case is printed as the raw bytes of the struct.
void PrintTo(refusal const& c, std::ostream* os)
{
    *os << c.name;
}

// Status 2, the message and a pointer to --help; nothing made.
refusal const refusals[] = {
    {"no_out", "", "voska-render: no OUT"},
    {"unknown_option", "--speed 3 show.mp4", "voska-render: unrecognized option '--speed'"},
    {"unknown_extension", "show.avi", "voska-render: show.avi: unknown kind of output (.mp4, "
                                      ".webm, .gif, .png, a folder or a pattern with %u)"},
    {"time_16000", "out 16000", "voska-render: 16000: a show time is 0 to 15999 ms"},
    {"time_below_zero", "out -500", "voska-render: -500: a show time is 0 to 15999 ms"},
    {"not_a_time", "out 12x", "voska-render: 12x: a show time is 0 to 15999 ms"},
    {"two_conversions", "a%u-%u.png 100", "voska-render: a%u-%u.png: the pattern wants exactly "
                                          "one %u"},
    {"wrong_conversion", "a%s.png 100", "voska-render: a%s.png: the pattern wants exactly one %u"},
    {"pattern_in_the_folder", "f%u/a.png 100",
     "voska-render: f%u/a.png: the %u goes in the file name, not in the folder"},
    {"seed_missing", "out 100 --seed", "voska-render: option '--seed' requires an argument"},
    {"seed_negative", "--seed -1 out", "voska-render: --seed wants a number from 0 to 4294967295"},
    {"value_for_lead_in", "--lead-in=1 show.mp4",
     "voska-render: option '--lead-in' doesn't allow an argument"},
    {"size_without_height", "--size 1920 show.mp4",
     "voska-render: --size wants WIDTHxHEIGHT, each 1 to 16384"},
    {"size_zero", "--size 0x100 show.mp4",
     "voska-render: --size wants WIDTHxHEIGHT, each 1 to 16384"},
    {"size_too_big", "--size=20000x100 show.webm",
     "voska-render: --size wants WIDTHxHEIGHT, each 1 to 16384"},
    {"odd_mp4", "--size 321x180 show.mp4", "voska-render: an .mp4 wants an even width and height"},
    {"fps_zero", "--fps 0 show.mp4", "voska-render: --fps wants a number from 1 to 1000"},
    {"fps_too_fast_for_gif", "--fps 60 show.gif",
     "voska-render: a GIF plays at most 50 frames a second"},
    {"from_not_before_to", "--from 5000 --to 5000 show.mp4",
     "voska-render: --from must come before --to"},
    {"to_past_the_end", "--to 16001 show.mp4", "voska-render: --to wants a show time from 1 to "
                                               "16000 ms"},
    {"no_frame_in_range", "--fps 1 --from 100 --to 900 show.mp4",
     "voska-render: no frame lies between --from and --to at this --fps"},
    {"crf_past_h264", "--crf 52 show.mp4", "voska-render: --crf is 0 to 51 for an .mp4"},
    {"crf_past_vp9", "--crf 64 show.webm", "voska-render: --crf wants a number from 0 to 63"},
    {"crf_for_gif", "--crf 20 show.gif", "voska-render: --crf is for .mp4 and .webm"},
    {"times_for_a_video", "show.mp4 100",
     "voska-render: show.mp4: TIME arguments make PNG files; a video takes --from and --to"},
    {"times_with_a_range", "--fps 30 out 100",
     "voska-render: --fps, --from, --to and --lead-in make a recording; TIME arguments draw "
     "those times only"},
    {"lead_in_for_pngs", "--lead-in out", "voska-render: --lead-in is for a video (.mp4, .webm, "
                                          ".gif)"},
    {"audio_for_gif", "--audio song.ogg show.gif",
     "voska-render: --audio is for a video with sound (.mp4, .webm); a GIF or PNG files have "
     "none"},
    {"audio_for_pngs", "--audio song.ogg frames 100",
     "voska-render: --audio is for a video with sound (.mp4, .webm); a GIF or PNG files have "
     "none"},
    {"audio_missing", "show.mp4 --audio", "voska-render: option '--audio' requires an argument"},
    {"audio_empty", "show.mp4 --audio=", "voska-render: --audio wants a sound file"},
    {"one_png_many_times", "one.png 100 200",
     "voska-render: one.png: one .png file holds one frame; use a folder or a %u pattern"},
    {"one_png_a_range", "one.png", "voska-render: one.png: one .png file holds one frame; use a "
                                   "folder or a %u pattern"},
};

// TEST_P needs both bases: render_test brings the folder and the runner, WithParamInterface brings
// GetParam().
class render_refuses : public render_test, public ::testing::WithParamInterface<refusal> {
};

TEST_P(render_refuses, with_status_2_one_line_and_a_pointer_to_help)
{
    refusal const& c = GetParam();
    render_result const r = render(c.args);
    // A run that had to be given up has no exit status worth comparing, so the test stops here.
    ASSERT_TRUE(r.ended);
    // 2 is for a command line that is refused; a run that fails for a missing folder or picture
    // ends with 1.
    EXPECT_EQ(r.status, 2);
    // The one line and where to look, not the whole usage.
    EXPECT_EQ(r.err, std::string(c.message) + "\nTry 'voska-render --help' for more information.\n");
    EXPECT_EQ(r.out, "");
    // Catches an output folder made too early: "out 16000" must be refused before out is created.
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

// The case's name becomes the end of the test's name, so names in the table must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(render, render_refuses, ::testing::ValuesIn(refusals),
                         [](auto const& info) { return std::string(info.param.name); });

TEST_F(render_stills, help_goes_to_stdout_with_status_0)
{
    render_result const r = render("--help");
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 looks at the very start only, so this asks whether the text begins
    // with the usage line, not whether it holds it somewhere.
    EXPECT_EQ(r.out.rfind("Usage: voska-render [OPTION...] OUT [TIME...]\n", 0), 0u) << r.out;
    // As the manual page says: an installed recorder falls back on the
    // installed pictures.
    EXPECT_NE(r.out.find("the installed pictures where there is no tex/"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
}

}  // namespace
