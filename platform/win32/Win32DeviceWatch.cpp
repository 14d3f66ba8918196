#include <windows.h>

#include <dbt.h>

#include <future>
#include <thread>

#include "platform/DeviceWatch.h"

namespace
{

constexpr wchar_t kWindowClass[] = L"TelvarionDeviceWatch";

// Windows tells every top-level window when a COM port comes or goes (WM_DEVICECHANGE with a
// port's broadcast); a window of our own, never shown, on a thread of its own, listens. A
// message-only window would hear nothing: broadcasts skip those. There are no device nodes
// or comN links to watch here, so the directories are not used.
class Win32DeviceWatch final : public DeviceWatch
{
  public:
    explicit Win32DeviceWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {}

    ~Win32DeviceWatch() override
    {
        if (!thread_.joinable()) return;
        if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        thread_.join();
    }

    bool Run()
    {
        std::promise<HWND> made;
        std::future<HWND> window = made.get_future();
        thread_ = std::thread([this, &made] { Loop(made); });
        hwnd_ = window.get();
        return hwnd_ != nullptr;
    }

  private:
    void Loop(std::promise<HWND>& made)
    {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = instance;
        wc.lpszClassName = kWindowClass;
        RegisterClassW(&wc); // a second watch finds it registered
        HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0,
                                 nullptr, nullptr, instance, nullptr);
        if (h) SetWindowLongPtrW(h, GWLP_USERDATA, LONG_PTR(this));
        made.set_value(h);
        if (!h) return;
        MSG m;
        while (GetMessageW(&m, nullptr, 0, 0) > 0)
            DispatchMessageW(&m);
    }

    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        auto* self = reinterpret_cast<Win32DeviceWatch*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        switch (msg) {
        case WM_DEVICECHANGE: {
            const auto* hdr = reinterpret_cast<const DEV_BROADCAST_HDR*>(lp);
            if (self && hdr && (wp == DBT_DEVICEARRIVAL || wp == DBT_DEVICEREMOVECOMPLETE) &&
                hdr->dbch_devicetype == DBT_DEVTYP_PORT)
                self->onChange_();
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(h);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(h, msg, wp, lp);
        }
    }

    std::function<void()> onChange_;
    std::thread thread_;
    HWND hwnd_ = nullptr;
};

} // namespace

std::unique_ptr<DeviceWatch> DeviceWatch::Start(const std::vector<std::string>&,
                                                std::function<void()> onChange)
{
    auto watch = std::make_unique<Win32DeviceWatch>(std::move(onChange));
    if (!watch->Run()) return nullptr;
    return watch;
}
