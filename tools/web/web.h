// voska-web: a show (a tex/ folder) published as a folder of static files
// that plays in a browser, from a web server or straight from disk.
#ifndef VOSKA_WEB_H
#define VOSKA_WEB_H

#include <string>
#include <vector>

// embed.cpp.  gzip, then base64: how the page carries its files, as classic
// scripts that also load from file:// (where fetch is refused).
bool gzip_bytes(std::vector<unsigned char>* out, std::vector<unsigned char> const& in);
std::string base64(std::vector<unsigned char> const& in);
// Reads a whole file; false with errno set.
bool read_file(std::vector<unsigned char>* out, std::string const& path);

// out_folder.cpp.  The folder is made whole beside OUT (a hidden temporary
// of lib/safe_output), then put in OUT's place at once; a failure or a
// signal removes it, and OUT is untouched until then.  One run at a time
// works beside OUT (the others wait), and each first removes what runs
// killed outright left there.  An OUT that exists is replaced only when it
// is empty or an earlier publish (nothing in it but what a publish writes).
bool out_begin(std::string const& out);
// Writes one file (name relative to the folder, "tex/x.js" making tex/).
bool out_write(std::string const& name, std::string const& text);
bool out_commit();
void out_abandon();

// one_file.cpp.  The show as one HTML file, for an OUT that ends in .html.
bool one_file_out(std::string const& out);
// The folder's index.html with the stylesheet and the scripts (voska.js,
// voska-wasm.js's, each picture's) written into it, by the rule that
// src/web/one_file.js documents and follows.  false with *error saying why.
bool one_file_page(std::string* page, std::string* error, std::string const& index_html,
                   std::string const& css, std::vector<std::string> const& js_parts);
// The page of the runtime's files (voska.js, the module's script) and the
// pictures' scripts, written as OUT, whole or not at all, as out_begin and
// out_commit write a folder: one run at a time beside it, the leftovers of
// killed runs removed.  An OUT that exists is replaced only when it is a
// one-file show of ours (the generator line in its head).  false after a
// message.
bool one_file_publish(std::string const& out, std::string const& runtime,
                      std::string const& index_html, std::string const& css,
                      std::string const& code, std::string const& module,
                      std::vector<std::string> const& pictures);

// The names a publish writes, for the check of an old OUT.
extern char const* const web_runtime_files[];  // copied from the runtime
extern char const* const web_pictures[];       // the show's twelve, in its order
int const web_picture_count = 12;
extern char const* const web_maker_files[];    // what --maker writes

// maker.cpp.  The maker as the folder OUT, from the runtime's folder; 1 with
// a message when this build has no maker.
int publish_maker(std::string const& out, std::string const& runtime);

#endif
