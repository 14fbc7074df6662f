"""The download app's page in headless Chromium."""

from selenium.webdriver.common.by import By
from selenium.webdriver.support.expected_conditions import alert_is_present
from selenium.webdriver.support.ui import Select

from suite import APP, ScriptedHost, call, eventually

GREEN, ORANGE, RED, GREY = "rgb(14, 159, 82)", "rgb(212, 136, 14)", "rgb(229, 72, 77)", "rgb(148, 163, 184)"


class Page:
    def __init__(self, browser):
        self.browser = browser
        browser.get(APP)
        self.shows("#health", "通道健康：正常")

    def __getitem__(self, selector):
        return self.browser.find_element(By.CSS_SELECTOR, selector)

    def each(self, selector, expression="e.textContent"):
        """Read in one step, since a refresh replaces the elements."""
        script = f"return [...document.querySelectorAll(arguments[0])].map(e => {expression})"
        return self.browser.execute_script(script, selector)

    def shows(self, selector, text):
        eventually(lambda: any(text in shown for shown in self.each(selector)))

    def answer(self, button, accept=True):
        """Clicks a button, closes the dialog that it brings up and gives its text."""
        self[button].click()
        dialog = eventually(lambda: alert_is_present()(self.browser))
        text = dialog.text
        dialog.accept() if accept else dialog.dismiss()
        return text


def test_log_in_start_stop_switch_and_quit(suite, browser):
    host = ScriptedHost(suite.app_folder)
    host.on("resolve", wait_for="released")
    app = suite.start_app()
    page = Page(browser)

    page["#links"].send_keys("  ")
    assert page.answer("#start") == "请先粘贴链接"
    page["#links"].send_keys("7000000000000000001")
    refusal = page.answer("#start")
    assert refusal.startswith("⚠ 尚未登录抖音槽位") and "\n\n登录入口：" in refusal

    Select(page["#slot"]).select_by_visible_text("worker-2")
    page["#login"].click()
    page.shows("#slots .green", "worker-2 今日 0 条 · 已登录")

    assert not page["#stop"].is_displayed()
    page["#start"].click()
    page.shows("#tasks", "解析中")
    assert (page["#running"].text, page["#start"].is_enabled()) == ("批次进行中…", False)
    page.answer("#stop", accept=False)
    assert call(APP + "/api/state")["running"]
    assert page.answer("#stop").startswith("确认终止当前批次？")
    page.shows("#running", "空闲")
    page.shows("#tasks .bad", "失败")
    (suite.app_folder / "released").touch()

    page["#adapt"].click()
    eventually(lambda: not call(APP + "/api/state")["adaptEnabled"])
    call(APP + "/api/set_adapt", {"enabled": True})
    eventually(page["#adapt"].is_selected)

    assert page.answer("#quit").startswith("确认退出程序？")
    assert app.wait(30) == 0
    assert page["body"].text == "程序已退出，可以关闭此窗口。"


def test_values_are_shown_as_text_in_the_pages_own_words(suite, browser):
    suite.start_app()
    page = Page(browser)
    markup = "<img src=x onerror=alert(1)>"
    state = call(APP + "/api/state")
    state["health"] = {"level": "red", "label": "限流中（转码兜底）"}
    state["logs"] = [{"t": "12:00:00", "msg": markup}]
    blank = {"title": "", "sizeMB": 0, "original": False, "verdict": "", "file": ""}
    state["tasks"] = [
        {**blank, "workId": "1", "status": "完成", "title": markup, "sizeMB": 1.5, "original": True,
         "verdict": "原画✓ Hash 已适配9:16(裁)", "file": "unseen"},
        {**blank, "workId": "2", "status": "解析失败", "file": "02_原画.mp4"},
        {**blank, "workId": "3", "status": "适配中"},
        {**blank, "workId": "4", "status": "等待"},
    ]
    browser.execute_script("window.fetch = async () => Response.json(arguments[0])", state)
    page.shows("#health", "通道健康：限流中（标清转存兜底）")

    rows = page.each("#tasks tr", "[...e.cells].map(cell => cell.textContent)")
    assert rows[2:] == [
        ["2", "", "解析失败", "", "标清转存", "02_原片.mp4"],
        ["1", markup, "完成", "1.5 MB", "原片9:16", "原片✓ 文件校验 已适配9:16(裁)"],
    ]
    assert page.each("#tasks td:nth-child(3)", "getComputedStyle(e).color") == [GREY, ORANGE, RED, GREEN]
    assert page.each("#dot", "getComputedStyle(e).backgroundColor") == [RED]
    assert page["#log"].text == f"[12:00:00] {markup}"
    assert page.each("img") == []


def test_the_chinese_texts_are_drawn_in_a_font_of_the_pages_list(suite, browser):
    suite.start_app()
    page = Page(browser)
    page.shows("#log", "剧本")
    browser.execute_cdp_cmd("DOM.enable", {})
    browser.execute_cdp_cmd("CSS.enable", {})
    document = browser.execute_cdp_cmd("DOM.getDocument", {})["root"]["nodeId"]
    for selector, font in [("h1", "Noto Sans CJK SC"), ("#health", "Noto Sans CJK SC"), ("#login", "Noto Sans CJK SC"),
                           ("#log", "Noto Sans Mono CJK SC")]:
        node = browser.execute_cdp_cmd("DOM.querySelector", {"nodeId": document, "selector": selector})["nodeId"]
        drawn = browser.execute_cdp_cmd("CSS.getPlatformFontsForNode", {"nodeId": node})["fonts"]
        assert {used["familyName"] for used in drawn} == {font}, selector
