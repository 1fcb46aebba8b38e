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
// The same, for a file that must be a plain one; false after a message that
// names it.
bool read_named(std::vector<unsigned char>* out, std::string const& path);
// raw gzipped and in base64, as a script hands it over; false after a
// message naming path, where it came from.
bool packed(std::string* out, std::vector<unsigned char> const& raw, std::string const& path);

// out_folder.cpp.  The files are gathered, then OUT is replaced whole with
// them by lib/safe_output (safe_replace_folder): made beside OUT and put in
// its place at once, or written inside an empty mount point; a failure or a
// signal removes what was made, and OUT is untouched until then.  One run at
// a time works beside OUT (the others wait), and each first removes what
// runs killed outright left there.  An OUT that exists is replaced only when
// it is empty or an earlier publish (nothing in it but what a publish
// writes).
bool out_begin(std::string const& out);
// One file (name relative to the folder, "tex/x.js" making tex/).
bool out_write(std::string const& name, std::string const& text);
// Writes the folder; false after a message.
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

// The names a publish writes, for the check of an old OUT: these, and
// tex/NAME.js for each of the show's pictures (src/show/pictures.cpp).
extern char const* const web_runtime_files[];  // copied from the runtime

// pictures.cpp.  The show's pictures from the folder tex, read through the
// files opened (no link out of tex but the caller's own to the caller's
// own), each checked as the show's loader checks it and against the sizes
// below, in the show's order.  false after a message naming the picture.
bool read_pictures(std::vector<std::vector<unsigned char>>* out, std::string const& tex);
// The largest picture published: the side every WebGL 1 implementation in
// use takes for a texture (the standard asks for far less), and a file of
// such a picture with room to spare for its headers and colour table.
int const web_picture_max_side = 4096;
long long const web_picture_max_bytes = 64LL << 20;

extern char const* const web_maker_files[];  // what --maker writes

// maker.cpp.  The maker as the folder OUT, from the runtime's folder; 1 with
// a message when this build has no maker.
int publish_maker(std::string const& out, std::string const& runtime);

#endif
