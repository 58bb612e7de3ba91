// The saver's window on Windows, through the system's own calls: the window class
// registered with the stock black brush and the arrow cursor, the topmost
// popup over the virtual screen (all monitors) or the child of the host
// window, SetTimer with the period and the thread's message loop,
// ShowCursor, the cursor read and put back with GetCursorPos/SetCursorPos,
// FindWindowA for another instance. The Surface is a DIB section, shown
// with SetDIBitsToDevice. Windows has no grabs: the topmost window gets the
// input, so there is nothing to take, keep or lose, and a locked session
// does nothing more than an unlocked one.
#include "platform/WindowSession.h"

#include "platform/Surface.h"
#include "platform/SurfaceParts.h"
#include "platform/win32/Win32Window.h"

#include <algorithm>
#include <deque>
#include <windows.h>

#include <imm.h>

namespace {

HWND currentWindow = nullptr;

HWND ToHandle(std::uint64_t window)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

std::uint64_t FromHandle(HWND window)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

// UTF-16 to UTF-8, for the typed text of a key.
void AppendUtf8(std::wstring const& wide, char (&text)[64])
{
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text,
                                           static_cast<int>(sizeof text - 1), nullptr, nullptr);
    text[length > 0 ? length : 0] = '\0';
}

double NowMs()
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

constexpr UINT_PTR kTimerId = 1;

}  // namespace

HWND CurrentSaverWindow()
{
    return currentWindow;
}

// The session's state, where the window procedure can reach it.
struct SessionData {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HWND host = nullptr;  // the preview's parent
    WindowKind kind = WindowKind::Saver;
    int originX = 0, originY = 0;  // the window's top-left on the screen
    int width = 0, height = 0;
    HBITMAP bitmap = nullptr;
    std::unique_ptr<Surface> surface;
    SurfaceParts parts;
    bool cursorHidden = false;
    bool gone = false;
    bool destroying = false;
    std::deque<InputEvent> events;
    UINT timerPeriod = 0;
    std::uint64_t ticks = 0;
    double lastTickMs = 0;
    double latestMs = 0;

    // An event may arise inside a sent message (the window destroyed with
    // its host) while the loop waits: a thread message wakes the loop.
    void Push(InputEvent event)
    {
        events.push_back(event);
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
    }
    void Present(HDC dc, const Surface::Rect& r);
    void PresentChanged();
    bool MakeSurface();
};

struct WindowSession::State : SessionData {
};

namespace {

SessionData* sessionState = nullptr;

// A key or a click on the saver ends it: the IME status window comes back,
// opened again on that path (a movement does not).
void ReopenImeStatus(HWND window, WindowKind kind)
{
    if (kind != WindowKind::Saver) {
        return;
    }
    if (HWND ime = ImmGetDefaultIMEWnd(window)) {
        SendMessageA(ime, WM_IME_CONTROL, IMC_OPENSTATUSWINDOW, 0);
    }
}

LRESULT CALLBACK SaverProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SessionData* s = sessionState;
    if (s == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    const bool input = s->kind == WindowKind::Saver || s->kind == WindowKind::Standalone;
    switch (message) {
    case WM_CREATE: {
        // The IME status window is closed while the saver runs.
        if (HWND ime = ImmGetDefaultIMEWnd(window)) {
            SendMessageA(ime, WM_IME_CONTROL, IMC_CLOSESTATUSWINDOW, 0);
        }
        break;
    }
    case WM_ERASEBKGND: {
        HDC dc = GetDC(window);
        RECT rect {};
        GetClientRect(window, &rect);
        FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(window, dc);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (s->surface) {
            s->Present(dc, Surface::Rect {0, 0, s->width, s->height});
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        if (!input) {
            break;
        }
        ReopenImeStatus(window, s->kind);
        InputEvent event {InputEvent::Type::Key};
        if (wParam == VK_RETURN) {
            event.key = InputEvent::Key::Enter;
        } else if (wParam == VK_ESCAPE) {
            event.key = InputEvent::Key::Escape;
        } else if (wParam == VK_BACK) {
            event.key = InputEvent::Key::Backspace;
        }
        event.quitKey = wParam == VK_ESCAPE || wParam == 'Q';
        // The characters the key types (WM_CHAR, posted right behind it by
        // TranslateMessage) belong to this key press.
        MSG key {window, message, wParam, lParam, 0, {}};
        TranslateMessage(&key);
        std::wstring typed;
        MSG character;
        while (PeekMessageW(&character, window, WM_CHAR, WM_CHAR, PM_REMOVE) ||
               PeekMessageW(&character, window, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE)) {
            if (character.wParam >= 0x20 && character.wParam != 0x7F) {
                typed += static_cast<wchar_t>(character.wParam);
            }
        }
        AppendUtf8(typed, event.text);
        s->Push(event);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (input) {
            ReopenImeStatus(window, s->kind);
            s->Push(InputEvent {message == WM_LBUTTONDOWN ? InputEvent::Type::LeftButton
                                                          : InputEvent::Type::RightButton});
            return 0;
        }
        break;
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:
        if (input) {
            s->Push(InputEvent {InputEvent::Type::OtherButton});
        }
        break;
    case WM_MOUSEMOVE:
        if (input) {
            // Client coordinates: the saver's window starts at the virtual
            // screen's corner, which is where the session counts from.
            InputEvent event {InputEvent::Type::Motion};
            event.x = static_cast<short>(LOWORD(lParam));
            event.y = static_cast<short>(HIWORD(lParam));
            s->Push(event);
        }
        break;
    case WM_CLOSE:
        s->Push(InputEvent {InputEvent::Type::CloseRequest});
        return 0;
    case WM_SYSCOMMAND:
        if (s->kind == WindowKind::Saver) {
            return 0;  // no system command has any effect on the saver
        }
        break;
    case WM_DESTROY:
        if (!s->destroying) {
            s->gone = true;
            s->Push(InputEvent {InputEvent::Type::WindowGone});
        }
        if (window == currentWindow) {
            currentWindow = nullptr;
        }
        s->window = nullptr;
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

void SessionData::Present(HDC dc, const Surface::Rect& r)
{
    if (r.width <= 0 || r.height <= 0 || !surface || surface->Pixels() == nullptr) {
        return;
    }
    // The rows of the rectangle are handed over as a top-down picture of
    // their own, the window's width wide, so that every one of its scan
    // lines is transferred and the source's origin is its first row.
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -r.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, r.x, r.y, static_cast<DWORD>(r.width), static_cast<DWORD>(r.height), r.x, 0, 0,
                      static_cast<UINT>(r.height), surface->Row(r.y), &info, DIB_RGB_COLORS);
}

void SessionData::PresentChanged()
{
    if (window == nullptr || !surface) {
        return;
    }
    // One rectangle holding everything that changed: GDI copies it in one
    // call.
    const Surface::Rect own = surface->TakeDamage();
    const Surface::Rect changed = BoundingRect(own, parts.TakeDamage());
    if (changed.width <= 0 || changed.height <= 0) {
        return;
    }
    HDC dc = GetDC(window);
    Present(dc, changed);
    ReleaseDC(window, dc);
}

bool SessionData::MakeSurface()
{
    parts.Clear();
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down, as the Surface keeps its rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        return false;
    }
    surface = std::make_unique<Surface>(width, height, PixelFormat::Xrgb32, static_cast<std::uint8_t*>(bits),
                                        width * 4);
    return true;
}

std::unique_ptr<WindowSession> WindowSession::Open(std::string&)
{
    auto state = std::make_unique<State>();
    state->instance = GetModuleHandleA(nullptr);
    return std::unique_ptr<WindowSession>(new WindowSession(std::move(state)));
}

WindowSession::WindowSession(std::unique_ptr<State> state) : state_(std::move(state))
{
    sessionState = state_.get();
}

WindowSession::~WindowSession()
{
    State& s = *state_;
    if (s.window != nullptr) {
        KillTimer(s.window, kTimerId);
        s.destroying = true;
        DestroyWindow(s.window);
    }
    if (s.cursorHidden) {
        ShowCursor(TRUE);
    }
    s.parts.Clear();
    s.surface.reset();
    if (s.bitmap != nullptr) {
        DeleteObject(s.bitmap);
    }
    if (sessionState == state_.get()) {
        sessionState = nullptr;
    }
}

bool WindowSession::WindowOfClassExists(const char* className)
{
    return FindWindowA(className, nullptr) != nullptr;
}

std::uint64_t WindowSession::ForegroundWindow()
{
    return FromHandle(GetForegroundWindow());
}

std::uint64_t WindowSession::Root()
{
    return FromHandle(GetDesktopWindow());
}

bool WindowSession::WindowExists(std::uint64_t window)
{
    return IsWindow(ToHandle(window)) != 0;
}

void WindowSession::ScreenSize(int& width, int& height)
{
    width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

int WindowSession::Depth() const
{
    HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
}

namespace {

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT rect, LPARAM list)
{
    auto* areas = reinterpret_cast<std::vector<WindowSession::Area>*>(list);
    // Counted from the virtual screen's corner, where the saver's window is.
    WindowSession::Area area {rect->left - GetSystemMetrics(SM_XVIRTUALSCREEN),
                              rect->top - GetSystemMetrics(SM_YVIRTUALSCREEN), rect->right - rect->left,
                              rect->bottom - rect->top};
    if (std::find(areas->begin(), areas->end(), area) == areas->end()) {
        areas->push_back(area);
    }
    return TRUE;
}

}  // namespace

std::vector<WindowSession::Area> WindowSession::Monitors()
{
    std::vector<Area> areas;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&areas));
    if (areas.empty()) {
        int w = 0, h = 0;
        ScreenSize(w, h);
        areas.push_back(Area {0, 0, w, h});
    }
    return areas;
}

double WindowSession::RefreshRate()
{
    DEVMODEA mode {};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
        return 0;
    }
    // 0 and 1 stand for the hardware's default rate: unknown.
    return mode.dmDisplayFrequency > 1 ? static_cast<double>(mode.dmDisplayFrequency) : 0;
}

bool WindowSession::MakeWindow(WindowKind kind, std::uint64_t host, const char* className, std::string& error)
{
    State& s = *state_;
    s.kind = kind;
    WNDCLASSA windowClass {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SaverProcedure;
    windowClass.hInstance = s.instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = className;
    if (RegisterClassA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        error = "the window class could not be registered";
        return false;
    }
    HWND parent = ToHandle(host);
    DWORD exStyle = 0;
    DWORD style = WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    int x = 0, y = 0;
    switch (kind) {
    case WindowKind::Saver:
        exStyle = WS_EX_TOPMOST;
        style |= WS_POPUP;
        s.originX = x = GetSystemMetrics(SM_XVIRTUALSCREEN);
        s.originY = y = GetSystemMetrics(SM_YVIRTUALSCREEN);
        ScreenSize(s.width, s.height);
        if (!IsWindow(parent)) {
            parent = nullptr;  // the owner is only a window that exists
        }
        break;
    case WindowKind::Preview:
    case WindowKind::Hosted: {
        RECT rect {};
        if (!GetClientRect(parent, &rect)) {
            error = "the host window does not exist";
            return false;
        }
        style |= WS_CHILD;
        s.host = parent;
        s.width = rect.right - rect.left;
        s.height = rect.bottom - rect.top;
        break;
    }
    case WindowKind::Standalone:
        style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        s.width = 800;
        s.height = 600;
        parent = nullptr;
        break;
    }
    if (s.width < 1 || s.height < 1) {
        error = "the window would have no pixels";
        return false;
    }
    if (!s.MakeSurface()) {
        error = "no bitmap of the window's size";
        return false;
    }
    int outerW = s.width, outerH = s.height;
    if (kind == WindowKind::Standalone) {
        RECT outer {0, 0, s.width, s.height};
        AdjustWindowRectEx(&outer, style, FALSE, exStyle);
        outerW = outer.right - outer.left;
        outerH = outer.bottom - outer.top;
        x = y = static_cast<int>(CW_USEDEFAULT);
    }
    s.window = CreateWindowExA(exStyle, className, "Screen Saver", style, x, y, outerW, outerH, parent, nullptr,
                               s.instance, nullptr);
    if (s.window == nullptr) {
        error = "the window could not be created";
        return false;
    }
    currentWindow = s.window;
    if (kind == WindowKind::Saver) {
        ShowCursor(FALSE);
        s.cursorHidden = true;
        SetForegroundWindow(s.window);
    }
    return true;
}

int WindowSession::Width() const
{
    return state_->width;
}

int WindowSession::Height() const
{
    return state_->height;
}

Surface* WindowSession::TheSurface()
{
    return state_->surface.get();
}

std::vector<Surface*> WindowSession::SplitSurface(const std::vector<Area>& areas)
{
    return state_->parts.Split(state_->surface.get(), areas);
}

void WindowSession::ShowSurface()
{
    state_->PresentChanged();
}

bool WindowSession::GrabInput(int)
{
    return true;  // nothing to grab: the topmost window gets the input
}

bool WindowSession::InputLocked() const
{
    return true;  // as far as Windows lets a program have input, it has it
}

void WindowSession::SetLocked(bool)
{
    // Nothing: on Windows the saver does nothing more when the password
    // is on, and the system's own lock protects the desktop.
}

bool WindowSession::WindowLost() const
{
    return state_->gone;
}

// The topmost window over every monitor is what the Windows saver has:
// whether that locks the screen is the password service's business.
bool WindowSession::CanLockScreen(std::string&)
{
    return true;
}

bool WindowSession::PointerPosition(int& x, int& y)
{
    POINT point {};
    if (!GetCursorPos(&point)) {
        return false;
    }
    x = point.x - state_->originX;
    y = point.y - state_->originY;
    return true;
}

void WindowSession::MovePointer(int x, int y)
{
    SetCursorPos(x + state_->originX, y + state_->originY);
}

void WindowSession::RunLoop(int periodMs, const std::function<bool()>& tick,
                            const std::function<void(const InputEvent&)>& input, const std::function<bool()>& stop)
{
    State& s = *state_;
    if (s.window != nullptr && s.timerPeriod != static_cast<UINT>(periodMs)) {
        s.timerPeriod = SetTimer(s.window, kTimerId, static_cast<UINT>(periodMs), nullptr) != 0
                            ? static_cast<UINT>(periodMs)
                            : 0;
    }
    const auto Deliver = [&]() {
        while (!s.events.empty() && !stop()) {
            const InputEvent event = s.events.front();
            s.events.pop_front();
            input(event);
        }
    };
    Deliver();
    while (!stop()) {
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            PostQuitMessage(0);  // for the loop outside this one
            break;
        }
        if (message.message == WM_TIMER && message.hwnd == s.window && s.window != nullptr) {
            const double now = NowMs();
            if (s.ticks > 0) {
                s.latestMs = std::max(s.latestMs, now - s.lastTickMs - periodMs);
            }
            s.lastTickMs = now;
            ++s.ticks;
            // A host in another process may go away without its child
            // hearing of it (Wine): the preview ends with its host.
            if (s.host != nullptr && !IsWindow(s.host) && !s.gone) {
                s.gone = true;
                s.Push(InputEvent {InputEvent::Type::WindowGone});
            }
            if (tick()) {
                s.PresentChanged();
            }
        } else if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
            // The window procedure translates the key itself, to give the
            // key press its characters.
            DispatchMessageW(&message);
        } else {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Deliver();
    }
}

bool WindowSession::SignalledToStop()
{
    return false;  // Windows ends a process without a signal it could see
}

std::uint64_t WindowSession::Ticks() const
{
    return state_->ticks > 0 ? state_->ticks - 1 : 0;
}

double WindowSession::LatestTickMs() const
{
    return state_->latestMs;
}
