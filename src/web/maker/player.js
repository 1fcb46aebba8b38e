// The maker's player: the show's own page in a frame (player.html is the
// player's index.html with this script added), given the pictures the maker
// made by a message, since a frame opened from disk is of another origin and
// the maker cannot reach into it.  It tells the maker when the show was
// loaded and its first frame drawn.
'use strict';

voska_autoplay = false;

window.addEventListener('message', function take(e) {
  if (e.source !== window.parent || !e.data || !e.data.voska_pictures) {
    return;
  }
  window.removeEventListener('message', take);
  voska.times.given = performance.now();
  voska_data.pictures = e.data.voska_pictures;
  voska_load();
  // The times on the clock both pages share: the show loaded, its first frame.
  (function first() {
    if (voska.times.first_frame !== undefined) {
      window.parent.postMessage({voska_times: {loaded: performance.timeOrigin + voska.times.loaded,
                                               first_frame: performance.timeOrigin + voska.times.first_frame}},
                                '*');
    } else if (voska.state !== 'failed' && voska.state !== 'ended') {
      requestAnimationFrame(first);
    }
  })();
});
