// The preferences window: the module's preferences page (its preferences_page_v3) inside a frame
// with Apply and Close buttons, Apply enabled while the page says it has changes, as the player's
// preferences dialog does.
#pragma once

#include <windows.h>

#include <string>

#include "sdk/service.h"
#include "sdk/services/preferences.h"

namespace winhost {

struct app;

class preferences_window final : private preferences_page_callback {
public:
    explicit preferences_window(app& a);
    ~preferences_window();
    preferences_window(const preferences_window&) = delete;
    preferences_window& operator=(const preferences_window&) = delete;

    // Opens the window (or brings it up); false with a host line when the page cannot be made.
    bool open();
    void close();
    HWND frame() const { return frame_; }
    HWND page() const { return page_; }

    // The page's control a person means: the box after a label of that text (without " :"), or
    // a button of that text. Null when none.
    HWND find_control(const std::string& label) const;
    HWND apply_button() const { return apply_; }

private:
    void on_state_changed() noexcept override;
    static LRESULT CALLBACK frame_proc(HWND w, UINT message, WPARAM wp, LPARAM lp);

    app& app_;
    HWND frame_ = nullptr;
    HWND page_ = nullptr;
    HWND apply_ = nullptr;
    service_ptr_t<preferences_page_instance> instance_;
};

}  // namespace winhost
