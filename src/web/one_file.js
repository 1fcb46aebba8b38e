// The show as one HTML file: the published folder's page with its
// stylesheet and scripts written into it, so that the file plays alone,
// from disk, mailed or copied anywhere.  voska-web's one-file output
// (tools/web/one_file.cpp) follows the same rule, byte for byte:
//
// - the line `<link rel="stylesheet" href="voska.css">` becomes the line
//   `<meta name="generator" content="voska-web">` (the mark by which a
//   later save knows the file as one it may replace), then
//   "<style>" + css + "</style>";
// - the line `<script src="voska.js"></script>` becomes, for each of
//   js_parts in order (voska.js, voska-wasm.js, then each picture's
//   script), "<script>" + part + "</script>", these joined by "\n"; every
//   "</script" in a part, in any case, is written "<\/script", which means
//   the same inside a string, a regular expression or a comment;
// - the page's lines are those between its "\n"s, and each of the two lines
//   must be there once.
//
// A stylesheet holding "</style" or a part holding "<!--" could end its
// element early or change how the rest is read, and is refused (an Error),
// as is a page without the two lines.
'use strict';

function voska_one_file(index_html, css, js_parts) {
  const style_line = '<link rel="stylesheet" href="voska.css">';
  const script_line = '<script src="voska.js"></script>';
  if (/<\/style/i.test(css)) {
    throw new Error('the stylesheet holds "</style"');
  }
  const lines = index_html.split('\n');
  for (const wanted of [style_line, script_line]) {
    const n = lines.filter((l) => l === wanted).length;
    if (n !== 1) {
      throw new Error('the page holds the line ' + wanted + ' ' + n + ' times, not once');
    }
  }
  const scripts = js_parts.map((part, i) => {
    if (part.includes('<!--')) {
      throw new Error('script ' + i + ' holds "<!--"');
    }
    return '<script>' + part.replace(/<\/(script)/gi, '<\\/$1') + '</script>';
  });
  return lines.map((l) => {
    if (l === style_line) {
      return '<meta name="generator" content="voska-web">\n<style>' + css + '</style>';
    }
    if (l === script_line) {
      return scripts.join('\n');
    }
    return l;
  }).join('\n');
}

if (typeof module === 'object' && module !== null) {
  module.exports = {voska_one_file};
}
