// The login window: wiring of its page, the load-game handshake, its buttons and its end.
#include "tests/login/LoginTestWindow.h"

#include "common/TextConv.h"

#include <imm.h>

#include <algorithm>
#include <vector>

using namespace logintest;
using wkefake::CallCount;
using wkefake::JsValue;
using wkefake::LastCall;
using wkefake::MainFrameOf;

namespace {

const char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/86.0.4240.111 "
    "Safari/537.36 OrvelClient/2.0";

// Centres of the skin's buttons, in client coordinates.
constexpr POINT kBtn1{260 + 55, 90 + 18};
constexpr POINT kBtn2{380 + 55, 90 + 18};
constexpr POINT kBtn3{500 + 55, 90 + 18};
constexpr POINT kBtn4{620 + 55, 90 + 18};
constexpr POINT kCloseBtn{895 + 17, 40 + 17};
constexpr POINT kMinBtn{850 + 14, 45 + 14};

}  // namespace

TEST_F(LoginWindow, OpensTheConfiguredLoginPageWithTheLaunchersSettings) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 1100);
    EXPECT_EQ(rc.bottom - rc.top, 550);
    const wkefake::View* view = wkefake::FindView(loginView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->lastUrl, CKuku::GetInstance()->Get(L"LoginURL"));
    EXPECT_EQ(view->userAgent, kUserAgent);
    EXPECT_EQ(view->language, "vi");
    EXPECT_EQ(view->handle, hwnd);
    EXPECT_EQ(view->name, "login");
    EXPECT_EQ(wkefake::BoundArgCount("AppLoadGame"), std::optional<unsigned>(1));
    EXPECT_EQ(wkefake::BoundArgCount("LoadGame"), std::optional<unsigned>(1));
    // A failed load of the login page leaves a blank view.
    EXPECT_TRUE(wkefake::RaiseLoadingFinished(loginView, view->lastUrl, WKE_LOADING_FAILED, L"offline", true));
    EXPECT_EQ(view->lastUrl, L"about:blank");
}

TEST_F(LoginWindow, HandshakeStoresTheGameAddressClosesTheWindowAndEndsTheLoop) {
    ASSERT_TRUE(wkefake::RaiseDocumentReady(loginView));
    ASSERT_NE(LastCall("wkeRunJS"), nullptr);
    EXPECT_EQ(LastCall("wkeRunJS")->view, loginView);
    EXPECT_EQ(LastCall("wkeRunJS")->Narrow(0),
              "setTimeout(function(){window.LoadGame=function(url){AppLoadGame(url);} },1000);");

    const std::optional<JsValue> answer = wkefake::CallBound("LoadGame", {JsValue::Str(L"http://game.example/play?sid=9")}, MainFrameOf(loginView));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, JsValue::Undefined);
    EXPECT_EQ(g_gameAddress, L"http://game.example/play?sid=9&desktopType=1");

    CPaintManagerUI::MessageLoop();  // returns once the closed window posted its quit message
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(g_pLoginWnd, nullptr);
    EXPECT_TRUE(wkefake::FindView(loginView)->destroyed);

    // The bindings outlive the window; a late call changes nothing.
    wkefake::CallBound("AppLoadGame", {JsValue::Str(L"http://other.example/")}, MainFrameOf(loginView));
    EXPECT_EQ(g_gameAddress, L"http://game.example/play?sid=9&desktopType=1");
    for (const wkefake::Call& call : wkefake::Calls()) EXPECT_FALSE(call.onDestroyedView) << call.name;
}

TEST_F(LoginWindow, DesktopTypeIsAddedOnlyWhenTheAddressLacksIt) {
    const struct {
        const wchar_t* given;
        const wchar_t* stored;
    } cases[] = {
        {L"https://game.example/", L"https://game.example/&desktopType=1"},
        {L"http://game.example/?desktopType=7&a=1", L"http://game.example/?desktopType=7&a=1"},
        {L"http://game.example/?x=desktopType", L"http://game.example/?x=desktopType"},
        {L"HTTP://game.example/?DESKTOPTYPE=2", L"HTTP://game.example/?DESKTOPTYPE=2&desktopType=1"},
    };
    // Each accepted call only asks the window to close, so several can be made before it goes.
    for (const auto& c : cases) {
        wkefake::CallBound("AppLoadGame", {JsValue::Str(c.given)}, MainFrameOf(loginView));
        EXPECT_EQ(g_gameAddress, c.stored);
    }
    EXPECT_TRUE(PumpPending());
    EXPECT_EQ(g_pLoginWnd, nullptr);
}

TEST_F(LoginWindow, OnlyWebAddressesAreAcceptedAndTheWindowStaysForAnythingElse) {
    const std::vector<std::vector<JsValue>> refused = {
        {},
        {JsValue::Num(42)},
        {JsValue::Str(L"")},
        {JsValue::Str(L"javascript:alert(1)")},
        {JsValue::Str(L"file:///C:/Windows/win.ini")},
        {JsValue::Str(L"data:text/html,<b>x</b>")},
        {JsValue::Str(L"game.example/play")},
        {JsValue::Str(L" http://game.example/")},
    };
    for (const auto& args : refused) {
        const std::optional<JsValue> answer = wkefake::CallBound("LoadGame", args, MainFrameOf(loginView));
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->kind, JsValue::Undefined);
    }
    EXPECT_FALSE(PumpPending());
    EXPECT_TRUE(g_gameAddress.IsEmpty());
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(g_pLoginWnd, login);
}

TEST_F(LoginWindow, CloseButtonEndsTheLoopWithoutAGameAndLeavesTheWindow) {
    ClickAt(hwnd, kCloseBtn.x, kCloseBtn.y);
    CPaintManagerUI::MessageLoop();
    EXPECT_TRUE(g_gameAddress.IsEmpty());
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(g_pLoginWnd, login);
}

TEST_F(LoginWindow, MinimiseButtonMinimises) {
    ClickAt(hwnd, kMinBtn.x, kMinBtn.y);
    PumpPending();
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(LoginWindow, LinkButtonsOpenTheirConfiguredPageInACentredPopup) {
    const size_t views = wkefake::Views().size();
    ClickAt(hwnd, kBtn1.x, kBtn1.y);
    PumpPending();
    ASSERT_EQ(wkefake::Views().size(), views + 1);
    const wkefake::View* popup = wkefake::FindView(wkefake::LastView());
    EXPECT_TRUE(popup->isWindow);
    EXPECT_EQ(popup->windowType, WKE_WINDOW_TYPE_POPUP);
    EXPECT_EQ(popup->createRect.right - popup->createRect.left, 1080);
    EXPECT_EQ(popup->createRect.bottom - popup->createRect.top, 640);
    EXPECT_EQ(popup->lastUrl, CKuku::GetInstance()->Get(L"Btn1"));
    EXPECT_EQ(LastCall("wkeMoveToCenter")->view, wkefake::LastView());

    // Each of the others opens its own page: the config.xml key of the same text as the button's name.
    const struct {
        POINT at;
        const wchar_t* key;
    } others[] = {{kBtn2, L"Btn2"}, {kBtn3, L"Btn3"}, {kBtn4, L"Btn4"}};
    std::vector<std::wstring> pages = {popup->lastUrl};
    for (const auto& button : others) {
        ClickAt(hwnd, button.at.x, button.at.y);
        PumpPending();
        ASSERT_EQ(wkefake::Views().size(), views + pages.size() + 1) << button.key;
        EXPECT_STRNE(CKuku::GetInstance()->Get(button.key), L"") << button.key;
        EXPECT_EQ(wkefake::FindView(wkefake::LastView())->lastUrl, CKuku::GetInstance()->Get(button.key)) << button.key;
        EXPECT_EQ(std::find(pages.begin(), pages.end(), wkefake::FindView(wkefake::LastView())->lastUrl), pages.end());
        pages.push_back(wkefake::FindView(wkefake::LastView())->lastUrl);
    }
    // The login page itself stays where it was.
    EXPECT_EQ(wkefake::FindView(loginView)->lastUrl, CKuku::GetInstance()->Get(L"LoginURL"));
}

TEST_F(LoginWindow, PageAlertShowsAnUncaptionedBoxOwnedByTheWindow) {
    MessageBoxAnswerer answerer;
    EXPECT_TRUE(wkefake::RaiseAlert(loginView, L"Wrong password"));
    answerer.Join();
    ASSERT_TRUE(answerer.found());
    EXPECT_TRUE(answerer.clicked());
    EXPECT_EQ(answerer.text(), L"Wrong password");
    EXPECT_EQ(answerer.owner(), hwnd);
}

TEST_F(LoginWindow, CompositionWindowSitsBelowThePageCaret) {
    wkefake::SetCaret(wkeRect{30, 40, 1, 16});
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));  // away from the page
    SendMessageW(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    ASSERT_NE(LastCall("wkeGetCaret"), nullptr);
    EXPECT_EQ(LastCall("wkeGetCaret")->view, loginView);
    HIMC context = ImmGetContext(hwnd);
    ASSERT_NE(context, nullptr);
    COMPOSITIONFORM form{};
    ASSERT_TRUE(ImmGetCompositionWindow(context, &form));
    ImmReleaseContext(hwnd, context);
    EXPECT_EQ(form.ptCurrentPos.x, 30);
    EXPECT_EQ(form.ptCurrentPos.y, 160);
}

// Only the login page itself hands over a game address: the login view's main frame on the origin
// of "LoginURL" (shipped: http://127.0.0.1:18480/login.html) or on one listed in "TrustedOrigins".
TEST_F(LoginWindow, OnlyTheLoginPagesMainFrameMayHandOverTheAddress) {
    CKuku::GetInstance()->Add(L"TrustedOrigins", L"  https://Accounts.Example.com\thttp://[::1]:8080/ ");
    wkeWindowFeatures features{};
    wkeWebView popup = *wkefake::RaiseCreateView(loginView, WKE_NAVIGATION_TYPE_OTHER,
                                                 L"http://127.0.0.1:18480/pay.html", features);
    ASSERT_NE(popup, nullptr);
    const wkefake::Caller refused[] = {
        {loginView, false, L"http://127.0.0.1:18480/ad.html"},  // an advertisement frame of the page
        {popup, true, L"http://127.0.0.1:18480/pay.html"},      // a popup, even of the same site
        {loginView, true, L"http://ads.example/"},
        {loginView, true, L"http://127.0.0.1:18481/login.html"},
        {loginView, true, L"https://127.0.0.1:18480/login.html"},
        {loginView, true, L"http://127.0.0.1:18480@evil.test/"},
        {loginView, true, L"http://127.0.0.1.evil.test:18480/"},
        {loginView, true, L"https://accounts.example.com.evil.test/"},
        {loginView, true, L"http://[::1]/"},
        {loginView, true, L"about:blank"},
    };
    for (const wkefake::Caller& caller : refused) {
        for (const char* name : {"AppLoadGame", "LoadGame"}) {
            const std::optional<JsValue> answer =
                wkefake::CallBound(name, {JsValue::Str(L"http://game.example/")}, caller);
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(answer->kind, JsValue::Undefined);
        }
    }
    wkefake::CallBound("LoadGame", {JsValue::Str(L"http://game.example/")}, std::nullopt);
    EXPECT_FALSE(PumpPending());
    EXPECT_TRUE(g_gameAddress.IsEmpty());
    EXPECT_TRUE(IsWindow(hwnd));

    // The listed origins and the login page's own, whatever the page's path and letter case.
    wkefake::CallBound("AppLoadGame", {JsValue::Str(L"http://game.example/a")},
                       wkefake::Caller{loginView, true, L"https://accounts.example.com:443/sso"});
    EXPECT_EQ(g_gameAddress, L"http://game.example/a&desktopType=1");
    wkefake::CallBound("AppLoadGame", {JsValue::Str(L"http://game.example/b")},
                       wkefake::Caller{loginView, true, L"http://[::1]:8080/"});
    EXPECT_EQ(g_gameAddress, L"http://game.example/b&desktopType=1");
    wkefake::CallBound("LoadGame", {JsValue::Str(L"http://game.example/c")},
                       wkefake::Caller{loginView, true, L"HTTP://127.0.0.1:18480/done.html?x=1"});
    EXPECT_EQ(g_gameAddress, L"http://game.example/c&desktopType=1");
    EXPECT_TRUE(PumpPending());
    EXPECT_EQ(g_pLoginWnd, nullptr);
}
