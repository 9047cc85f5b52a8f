// Headless chromium driven through the DevTools protocol, for the view's browser tests and
// benchmark: the browser is started with --remote-debugging-pipe, so that commands go to it on its
// file descriptor 3 and replies and events come back on 4, each a JSON text ended by a NUL byte; no
// socket and no library is needed. Input goes in as the browser's own mouse, wheel and key events.
#ifndef VEXA_TESTS_DEVTOOLS_BROWSER_H_
#define VEXA_TESTS_DEVTOOLS_BROWSER_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/json_value.h"

namespace vexa_test {

/// A point of the page in CSS pixels.
struct Point {
  double x = 0;
  double y = 0;
};

class Browser {
 public:
  /// The browser to use: $VEXA_CHROMIUM, else `chromium` on the PATH; "" when there is none.
  static std::string find_binary() {
    if (const char* given = std::getenv("VEXA_CHROMIUM"); given != nullptr && *given != '\0') return given;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
      std::string candidate = (dir.empty() ? "." : dir) + "/chromium";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
  }

  /// Starts `binary` headless with a fresh profile and a page of `width` by `height` CSS pixels
  /// at `scale` device pixels per CSS pixel.
  Browser(const std::string& binary, int width, int height, double scale = 1.0) : width_(width), height_(height) {
    char tmpl[] = "/tmp/vexa_browser_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      failure_ = "cannot make a profile directory";
      return;
    }
    profile_ = tmpl;
    start(binary);
    if (!failure_.empty()) return;
    Json targets = call("Target.getTargets", "{}", "");
    for (const Json& t : targets["targetInfos"].items()) {
      if (t["type"].string() == "page") {
        page_ = attach(t["targetId"].string());
        break;
      }
    }
    if (page_.empty()) {
      Json made = call("Target.createTarget", "{\"url\":\"about:blank\"}", "");
      page_ = attach(made["targetId"].string());
    }
    if (page_.empty()) {
      failure_ = "no page to attach to: " + last_error_;
      return;
    }
    for (const char* domain : {"Page.enable", "Runtime.enable"}) call(domain, "{}");
    call("Emulation.setDeviceMetricsOverride", "{\"width\":" + std::to_string(width) + ",\"height\":" +
                                                   std::to_string(height) + ",\"deviceScaleFactor\":" +
                                                   std::to_string(scale) + ",\"mobile\":false}");
  }

  ~Browser() {
    if (pid_ > 0) {
      if (to_ >= 0) send("Browser.close", "{}", "");
      for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // What is left of the browser's own process group (it started it, the test started the browser).
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    std::error_code ec;
    if (!profile_.empty()) std::filesystem::remove_all(profile_, ec);
  }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  /// "" when the browser runs, otherwise why it does not.
  const std::string& failure() const { return failure_; }
  int width() const { return width_; }
  int height() const { return height_; }

  /// Sends `method` with `params` (a JSON object) to the page (or, with `session` "", to the
  /// browser) and returns the result; an error reply returns null and is kept in last_error().
  Json call(const std::string& method, const std::string& params = "{}", const std::string& session = "\x01",
            double seconds = 60) {
    const int id = send(method, params, session == "\x01" ? page_ : session);
    if (id < 0) return Json();
    const auto deadline = later(seconds);
    while (true) {
      Json message;
      if (!receive(deadline, &message)) {
        last_error_ = method + ": no reply (" + failure_ + ")";
        return Json();
      }
      if (message["id"].integer() == id && message.has("id")) {
        if (message.has("error")) {
          last_error_ = method + ": " + message["error"]["message"].string();
          return Json();
        }
        return message["result"];
      }
    }
  }
  const std::string& last_error() const { return last_error_; }

  /// Opens `url` as a new document (by way of a blank page: the same page with another fragment
  /// would only scroll) and waits until its load event.
  bool open(const std::string& url, double seconds = 120) {
    for (const std::string& to : {std::string("about:blank"), url}) {
      load_fired_ = false;
      if (call("Page.navigate", "{\"url\":" + Json::quote(to) + "}").is_null()) return false;
      const auto deadline = later(seconds);
      Json message;
      while (!load_fired_) {
        if (!receive(deadline, &message)) return false;
      }
      errors_.clear();
    }
    return true;
  }

  /// The value of `expression` in the page (promises are awaited); null when it threw.
  Json eval(const std::string& expression, double seconds = 120) {
    Json r = call("Runtime.evaluate",
                  "{\"expression\":" + Json::quote(expression) + ",\"returnByValue\":true,\"awaitPromise\":true}",
                  "\x01", seconds);
    if (r.has("exceptionDetails")) {
      last_error_ = "evaluate: " + r["exceptionDetails"]["exception"]["description"].string() +
                    r["exceptionDetails"]["text"].string();
      return Json();
    }
    return r["result"]["value"];
  }

  /// Waits until `expression` is true in the page.
  bool wait_for(const std::string& expression, double seconds = 120) {
    const auto deadline = later(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (eval("!!(" + expression + ")").boolean()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  /// Waits for two animation frames, so that what the last input asked for is drawn.
  void settle() { eval("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(1))))"); }

  void move(Point p) { mouse("mouseMoved", p, "none", 0); }
  void click(Point p, int count = 1) {
    mouse("mouseMoved", p, "none", 0);
    mouse("mousePressed", p, "left", count);
    mouse("mouseReleased", p, "left", count);
  }
  void drag(Point from, Point to, int steps = 8) {
    mouse("mouseMoved", from, "none", 0);
    mouse("mousePressed", from, "left", 1);
    for (int i = 1; i <= steps; ++i) {
      mouse("mouseMoved", {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, "left", 0);
    }
    mouse("mouseReleased", to, "left", 1);
  }
  void wheel(Point p, double delta_y, double delta_x = 0) {
    call("Input.dispatchMouseEvent", "{\"type\":\"mouseWheel\",\"x\":" + std::to_string(p.x) + ",\"y\":" +
                                         std::to_string(p.y) + ",\"deltaX\":" + std::to_string(delta_x) +
                                         ",\"deltaY\":" + std::to_string(delta_y) + "}");
  }
  /// Presses and releases a key: a character ("n", "+") or a key name ("Enter", "Escape", "ArrowLeft").
  void key(const std::string& name) {
    static const std::vector<std::pair<std::string, int>> named = {
        {"Enter", 13}, {"Escape", 27}, {"ArrowLeft", 37}, {"ArrowUp", 38}, {"ArrowRight", 39}, {"ArrowDown", 40},
        {"Backspace", 8}, {"Tab", 9}};
    int code = 0;
    for (const auto& [k, c] : named) {
      if (k == name) code = c;
    }
    std::string text = code == 13 ? "\r" : code != 0 ? "" : name;
    if (code == 0 && name.size() == 1) {
      const char c = name[0];
      code = c >= 'a' && c <= 'z' ? c - 32 : c >= '0' && c <= '9' ? c : c == ' ' ? 32 : 0;
    }
    std::string common = ",\"key\":" + Json::quote(name == " " ? " " : name) + ",\"windowsVirtualKeyCode\":" +
                         std::to_string(code);
    call("Input.dispatchKeyEvent", "{\"type\":\"" + std::string(text.empty() ? "rawKeyDown" : "keyDown") + "\"" +
                                       common + (text.empty() ? "" : ",\"text\":" + Json::quote(text)) + "}");
    call("Input.dispatchKeyEvent", "{\"type\":\"keyUp\"" + common + "}");
  }
  /// Types `text` into the focused element, a key per character.
  void type(const std::string& text) {
    for (char c : text) key(std::string(1, c));
  }

  /// A screenshot of the page as PNG bytes.
  std::string screenshot() {
    Json r = call("Page.captureScreenshot", "{\"format\":\"png\"}");
    return decode_base64(r["data"].string());
  }

  /// Script errors the page threw or logged since it was opened.
  std::vector<std::string> script_errors() {
    call("Runtime.evaluate", "{\"expression\":\"0\"}");  // collects the events that are waiting
    return errors_;
  }

  /// JavaScript heap in use after a garbage collection, including array buffers' storage.
  double heap_bytes() {
    call("HeapProfiler.collectGarbage");
    Json r = call("Runtime.getHeapUsage");
    return r["usedSize"].number() + r["backingStorageSize"].number() + r["embedderHeapUsedSize"].number();
  }

  /// Resident memory of the browser's renderer processes, in KiB.
  long renderer_rss_kib() {
    Json info = call("SystemInfo.getProcessInfo", "{}", "");
    long total = 0;
    for (const Json& p : info["processInfo"].items()) {
      if (p["type"].string() != "renderer") continue;
      std::ifstream status("/proc/" + std::to_string(p["id"].integer()) + "/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) total += std::atol(line.c_str() + 6);
      }
    }
    return total;
  }

  /// Counts, in the PNG `png`, the pixels of rectangle [x0, x1) x [y0, y1) (device pixels) within
  /// `tolerance` of the colour `rgb` in every channel; the image is decoded by the browser itself,
  /// in a page of its own.
  long count_pixels(const std::string& png, int x0, int y0, int x1, int y1, uint32_t rgb, int tolerance = 8) {
    Json r = in_helper("(async () => { const img = new Image(); img.src = 'data:image/png;base64," + encode_base64(png) +
                       "'; await img.decode(); const c = document.createElement('canvas'); c.width = img.width; "
                       "c.height = img.height; const g = c.getContext('2d'); g.drawImage(img, 0, 0); "
                       "const x0 = Math.max(0, " + std::to_string(x0) + "), y0 = Math.max(0, " + std::to_string(y0) +
                       "), x1 = Math.min(img.width, " + std::to_string(x1) + "), y1 = Math.min(img.height, " +
                       std::to_string(y1) + "); if (x1 <= x0 || y1 <= y0) return 0; "
                       "const d = g.getImageData(x0, y0, x1 - x0, y1 - y0).data; let k = 0; "
                       "for (let i = 0; i < d.length; i += 4) if (Math.abs(d[i] - " + std::to_string(rgb >> 16 & 255) +
                       ") <= " + std::to_string(tolerance) + " && Math.abs(d[i + 1] - " + std::to_string(rgb >> 8 & 255) +
                       ") <= " + std::to_string(tolerance) + " && Math.abs(d[i + 2] - " + std::to_string(rgb & 255) +
                       ") <= " + std::to_string(tolerance) + ") k++; return k; })()");
    return static_cast<long>(r.integer());
  }

  static std::string encode_base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
      uint32_t g = static_cast<uint8_t>(bytes[i]) << 16;
      if (i + 1 < bytes.size()) g |= static_cast<uint8_t>(bytes[i + 1]) << 8;
      if (i + 2 < bytes.size()) g |= static_cast<uint8_t>(bytes[i + 2]);
      out += alphabet[g >> 18 & 63];
      out += alphabet[g >> 12 & 63];
      out += i + 1 < bytes.size() ? alphabet[g >> 6 & 63] : '=';
      out += i + 2 < bytes.size() ? alphabet[g & 63] : '=';
    }
    return out;
  }
  static std::string decode_base64(const std::string& text) {
    std::string out;
    uint32_t g = 0;
    int bits = 0;
    for (char c : text) {
      int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
              : c == '+' ? 62 : c == '/' ? 63 : -1;
      if (v < 0) continue;
      g = g << 6 | static_cast<uint32_t>(v);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out += static_cast<char>(g >> bits & 255);
      }
    }
    return out;
  }

 private:
  static std::chrono::steady_clock::time_point later(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  }

  void start(const std::string& binary) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) {
      failure_ = "cannot make pipes";
      return;
    }
    std::vector<std::string> args = {binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--no-default-browser-check", "--hide-scrollbars",
                                     "--mute-audio", "--remote-debugging-pipe", "--user-data-dir=" + profile_,
                                     "--window-size=" + std::to_string(width_) + "," + std::to_string(height_)};
    // The sandbox cannot start as root (CI runs as root); it stays on for everybody else.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("about:blank");
    const std::string log = profile_ + "/browser.log";
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      // The browser reads fd 3 and writes fd 4: the pipe ends go there, out of each other's way.
      int in = fcntl(down[0], F_DUPFD, 10), out = fcntl(up[1], F_DUPFD, 10);
      dup2(in, 3);
      dup2(out, 4);
      for (int fd : {down[0], down[1], up[0], up[1], in, out}) {
        if (fd != 3 && fd != 4) close(fd);
      }
      int null_fd = ::open("/dev/null", O_RDONLY);
      int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null_fd, 0);
      dup2(log_fd, 1);
      dup2(log_fd, 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      std::_Exit(127);
    }
    close(down[0]);
    close(up[1]);
    to_ = down[1];
    from_ = up[0];
    signal(SIGPIPE, SIG_IGN);
    if (pid_ < 0) failure_ = "cannot start the browser";
    // The first reply shows that it listens.
    if (failure_.empty() && call("Browser.getVersion", "{}", "", 60).is_null()) {
      std::ifstream said(log);
      std::stringstream text;
      text << said.rdbuf();
      failure_ = "the browser did not answer; it said: " + text.str().substr(0, 1500);
    }
  }

  std::string attach(const std::string& target) {
    if (target.empty()) return "";
    Json r = call("Target.attachToTarget", "{\"targetId\":" + Json::quote(target) + ",\"flatten\":true}", "");
    return r["sessionId"].string();
  }

  // Screenshots are looked at in a world of their own beside the page's script, which sees nothing
  // of it: an isolated world of the page's frame, made anew for every page opened.
  Json in_helper(const std::string& expression) {
    Json tree = call("Page.getFrameTree");
    Json world = call("Page.createIsolatedWorld",
                      "{\"frameId\":" + Json::quote(tree["frameTree"]["frame"]["id"].string()) + ",\"worldName\":\"vexa-test\"}");
    Json r = call("Runtime.evaluate", "{\"expression\":" + Json::quote(expression) + ",\"contextId\":" +
                                          std::to_string(world["executionContextId"].integer()) +
                                          ",\"returnByValue\":true,\"awaitPromise\":true}");
    return r["result"]["value"];
  }

  void mouse(const char* type, Point p, const char* button, int clicks) {
    call("Input.dispatchMouseEvent", std::string("{\"type\":\"") + type + "\",\"x\":" + std::to_string(p.x) +
                                         ",\"y\":" + std::to_string(p.y) + ",\"button\":\"" + button +
                                         "\",\"clickCount\":" + std::to_string(clicks) + "}");
  }

  int send(const std::string& method, const std::string& params, const std::string& session) {
    if (to_ < 0 || pid_ <= 0) return -1;
    const int id = ++next_id_;
    std::string text = "{\"id\":" + std::to_string(id) + ",\"method\":" + Json::quote(method) + ",\"params\":" + params;
    if (!session.empty()) text += ",\"sessionId\":" + Json::quote(session);
    text += '}';
    text += '\0';
    for (size_t at = 0; at < text.size();) {
      ssize_t n = write(to_, text.data() + at, text.size() - at);
      if (n <= 0) {
        failure_ = "the browser stopped reading";
        return -1;
      }
      at += static_cast<size_t>(n);
    }
    return id;
  }

  // The next message, with the events among them looked at on the way; false at the deadline or
  // when the browser has gone.
  bool receive(std::chrono::steady_clock::time_point deadline, Json* message) {
    while (true) {
      size_t end = buffer_.find('\0');
      if (end != std::string::npos) {
        *message = Json::parse(std::string_view(buffer_).substr(0, end));
        buffer_.erase(0, end + 1);
        note_event(*message);
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[1 << 16];
      ssize_t n = read(from_, chunk, sizeof chunk);
      if (n <= 0) {
        failure_ = "the browser has gone";
        return false;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  void note_event(const Json& m) {
    const std::string& method = m["method"].string();
    if (m["sessionId"].string() != page_) return;
    if (method == "Page.loadEventFired") load_fired_ = true;
    if (method == "Runtime.exceptionThrown") {
      const Json& d = m["params"]["exceptionDetails"];
      errors_.push_back(d["text"].string() + " " + d["exception"]["description"].string() + " at line " +
                        std::to_string(d["lineNumber"].integer()));
    }
    if (method == "Runtime.consoleAPICalled" && m["params"]["type"].string() == "error") {
      std::string text = "console.error:";
      for (const Json& a : m["params"]["args"].items()) text += " " + a["value"].string() + a["description"].string();
      errors_.push_back(text);
    }
  }

  int width_ = 0, height_ = 0;
  std::string profile_;
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  int next_id_ = 0;
  std::string buffer_;
  std::string page_;
  std::string failure_, last_error_;
  bool load_fired_ = false;
  std::vector<std::string> errors_;
};

}  // namespace vexa_test

#endif  // VEXA_TESTS_DEVTOOLS_BROWSER_H_
