// `--script FILE`: steps that drive the window as a person would, through the same window
// messages (a menu opened and a command chosen, rows clicked, a context menu chosen from, a file
// dialog typed into, boxes of the preferences page typed into and Apply pressed), one step a line:
//
//   menu PATH              open the Library menu and choose PATH ("Last.fm Top Tracks/a/Overall")
//   show NAME              click the playlist NAME ("Media Library": the whole library)
//   select ARTIST - TITLE  also select the shown track of that artist and title
//   select-none            clear the selection
//   context ITEM           right-click the selection and choose ITEM (name, popup/name or caption)
//   context-picture FILE   right-click the selection, save a picture of the open menu, close it
//   answer PATH            what the next file dialog is answered with
//   prefs-open | prefs-apply | prefs-close
//   prefs-set LABEL=TEXT   type TEXT into the box after the label LABEL
//   prefs-click LABEL      click the page's button (check box, radio button) LABEL
//   prefs-picture FILE     save a picture of the preferences window
//   wait                   until no job runs
//   wait-receiving         until a download has its reply headers and waits for the body
//   abort                  click Abort in the first progress window; the next wait says how
//                          long the job took to end
//   picture FILE           save a picture of the main window and whatever is over it
//   print NAME             the playlist as tab-separated lines: position, artist, title, path,
//                          "*" when selected (as `mixdrift-host playlist show`)
//   playlists              one line per playlist: position, name, tracks, "*" when active
//   fetch URL              a GET through the module's http_client: "fetch: HTTP STATUS, N bytes"
//                          or "fetch: failed: REASON"
//   clock                  "clock: N ms", the time since the script started (a steady clock)
//
// Blank lines and lines starting with "#" are skipped. A step that cannot be done ends the script
// with a "win-host: script line N: ..." line.
#pragma once

#include <string>

namespace winhost {

struct app;

// Exit code: 0 when every step was done, 1 when one failed, 2 when the file cannot be read.
int run_script(app& a, const std::wstring& path);

}  // namespace winhost
