#include "sim_grbl.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace machine {

namespace {

constexpr auto READ_PAUSE = std::chrono::milliseconds(10);

struct Word {
    char letter;
    double value;
};

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string strip(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string ascii_only(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x80) out += c;
    return out;
}

// Removes "(...)" comments and everything from the first ";", strips, upper-cases.
std::string clean_line(std::string_view raw) {
    std::string s;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '(') {
            const auto close = raw.find(')', i + 1);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        s += raw[i];
    }
    if (const auto semi = s.find(';'); semi != std::string::npos) s.erase(semi);
    s = strip(s);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Length of a number at the front of s: optional sign, then "D+[.D*]" or ".D+"; 0 if none.
std::size_t number_length(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t digits_from = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i > digits_from) {
        if (i < s.size() && s[i] == '.') {
            ++i;
            while (i < s.size() && is_digit(s[i])) ++i;
        }
        return i;
    }
    if (i < s.size() && s[i] == '.' && i + 1 < s.size() && is_digit(s[i + 1])) {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i;
        return i;
    }
    return 0;
}

// Parses a number matched by number_length, independent of the process locale.
double parse_number(std::string_view s) {
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    double v = 0.0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return negative ? -v : v;
}

// Every "letter, optional white space, number" in the text, in order; other text is skipped.
std::vector<Word> split_words(std::string_view s) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] >= 'A' && s[i] <= 'Z') {
            std::size_t j = i + 1;
            while (j < s.size() && is_space(s[j])) ++j;
            if (const auto n = number_length(s.substr(j)); n > 0) {
                words.push_back({s[i], parse_number(s.substr(j, n))});
                i = j + n;
                continue;
            }
        }
        ++i;
    }
    return words;
}

std::string fixed(double v, int decimals) {
    // Room for every double in fixed notation: up to 309 digits before the point.
    std::array<char, 330> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    return std::string(buf.data(), res.ptr);
}

double distance(const SimSerial::Pos& a, const SimSerial::Pos& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Moves join moves and jogs join jogs without a stop between them; homing and dwells stand alone.
bool blends(const SimSerial::Entry& before, const SimSerial::Entry& after) {
    using Kind = SimSerial::Kind;
    return before.kind == after.kind && (after.kind == Kind::move || after.kind == Kind::jog);
}

// Target of an "X"/"Y" move from the planned position: absolute values are work coordinates.
SimSerial::Pos target_of(const SimSerial::Pos& plan, const SimSerial::Pos& wco, const std::map<char, double>& values,
                         bool absolute) {
    SimSerial::Pos t = plan;
    if (const auto x = values.find('X'); x != values.end()) t.x = absolute ? x->second + wco.x : t.x + x->second;
    if (const auto y = values.find('Y'); y != values.end()) t.y = absolute ? y->second + wco.y : t.y + y->second;
    return t;
}

}  // namespace

SimSerial::SimSerial(double speed, SimClock clock, const SimMotion& motion)
    : clock_(std::move(clock)), limits_(motion), speed_(speed), last_(clock_.now()) {
    _restart_overrides();
    _out(BANNER);
}

// ---- the port interface ----

std::size_t SimSerial::write(std::string_view data) {
    const std::lock_guard lock(mutex_);
    for (char byte : data) _realtime_or_keep(byte);
    _update();
    return data.size();
}

std::string SimSerial::read(std::size_t n) {
    Lock lock(mutex_);
    _update();
    if (_tx.empty()) {
        // The pause paces the reader; it is taken without the lock so that the real-time
        // bytes of pause, resume and stop from other threads are never kept waiting.
        lock.unlock();
        clock_.sleep(READ_PAUSE);
        lock.lock();
        _update();
    }
    const std::size_t take = std::min(n, _tx.size());
    std::string out = _tx.substr(0, take);
    _tx.erase(0, take);
    return out;
}

std::size_t SimSerial::in_waiting() {
    const std::lock_guard lock(mutex_);
    _update();
    return _tx.size();
}

void SimSerial::close() {
    const std::lock_guard lock(mutex_);
    is_open_ = false;
}

bool SimSerial::is_open() const {
    const std::lock_guard lock(mutex_);
    return is_open_;
}

void SimSerial::set_speed(double speed) {
    const std::lock_guard lock(mutex_);
    speed_ = speed;
}

double SimSerial::speed() const {
    const std::lock_guard lock(mutex_);
    return speed_;
}

// ---- read-only views ----

SimSerial::Pos SimSerial::mpos() const {
    const std::lock_guard lock(mutex_);
    return mpos_;
}
SimSerial::Pos SimSerial::wco() const {
    const std::lock_guard lock(mutex_);
    return wco_;
}
SimSerial::Pos SimSerial::plan_pos() const {
    const std::lock_guard lock(mutex_);
    return plan_pos_;
}
bool SimSerial::hold() const {
    const std::lock_guard lock(mutex_);
    return hold_;
}
bool SimSerial::alarm() const {
    const std::lock_guard lock(mutex_);
    return alarm_;
}
bool SimSerial::absolute() const {
    const std::lock_guard lock(mutex_);
    return absolute_;
}
int SimSerial::motion() const {
    const std::lock_guard lock(mutex_);
    return motion_;
}
double SimSerial::feed() const {
    const std::lock_guard lock(mutex_);
    return feed_;
}
int SimSerial::feed_override() const {
    const std::lock_guard lock(mutex_);
    return feed_override_;
}
std::size_t SimSerial::queue_size() const {
    const std::lock_guard lock(mutex_);
    return queue_.size();
}
std::optional<SimSerial::Entry> SimSerial::current() const {
    const std::lock_guard lock(mutex_);
    return cur_;
}
std::string SimSerial::state() const {
    const std::lock_guard lock(mutex_);
    return _state();
}
double SimSerial::velocity() const {
    const std::lock_guard lock(mutex_);
    return velocity_;
}

// ---- bytes and the time step ----

void SimSerial::_realtime_or_keep(char byte) {
    constexpr auto code = [](auto b) { return static_cast<unsigned char>(b); };
    switch (code(byte)) {
        case code(RT_STATUS):
            _status();
            break;
        case code(RT_HOLD):
            // The hold stops the machine where it stands; it starts again from rest.
            if (_busy()) {
                hold_ = true;
                velocity_ = 0.0;
            }
            break;
        case code(RT_RESUME):
            hold_ = false;
            break;
        case code(RT_RESET):
            _reset();
            break;
        case code(RT_JOG_CANCEL):
            _jog_cancel();
            break;
        case code(FeedOverride::reset):
        case code(FeedOverride::plus_10):
        case code(FeedOverride::minus_10):
        case code(FeedOverride::plus_1):
        case code(FeedOverride::minus_1):
            _override_feed(static_cast<FeedOverride>(byte));
            break;
        default:
            _rx += byte;
    }
}

void SimSerial::_update() {
    const auto now = clock_.now();
    const double dt = std::chrono::duration<double>(now - last_).count() * speed_;
    last_ = now;
    // Lines are taken before the motion advances, so a move taken now uses this whole dt.
    for (auto lf = _rx.find('\n'); lf != std::string::npos && queue_.size() < static_cast<std::size_t>(PLANNER);
         lf = _rx.find('\n')) {
        const std::string raw = _rx.substr(0, lf);
        _rx.erase(0, lf + 1);
        _line(strip(ascii_only(raw)));
    }
    if (!hold_) _advance(dt);
}

void SimSerial::_advance(double dt) {
    while (dt > 0) {
        if (!cur_ && !_start_next()) return;
        if (_step_current(dt)) {
            const Entry done = *std::exchange(cur_, std::nullopt);
            if (queue_.empty() || !blends(done, queue_.front())) velocity_ = 0.0;
            if (done.ok_after) _out("ok");
        }
    }
}

bool SimSerial::_start_next() {
    if (queue_.empty()) return false;
    cur_ = queue_.front();
    queue_.pop_front();
    cur_->start = mpos_;
    cur_->done = 0.0;
    if (cur_->kind != Kind::dwell) cur_->len = distance(cur_->start, cur_->target);
    velocity_ = std::min(velocity_, std::sqrt(cur_->corner_sqr));
    return true;
}

// Spends dt on the entry in progress; returns whether it finished (dt keeps what is left).
bool SimSerial::_step_current(double& dt) {
    Entry& e = *cur_;
    if (e.kind == Kind::dwell) {
        // A negative "P" must not hand extra time to the entries after it.
        const double used = std::max(0.0, std::min(e.time - e.done, dt));
        e.done += used;
        dt -= used;
        return e.done >= e.time - 1e-9;
    }
    return _step_move(e, dt);
}

bool SimSerial::_step_move(Entry& e, double& dt) {
    Drive drive{velocity_, e.done};
    const DriveLimits limits{e.len, accel_along(e.heading, limits_), _nominal(e), _exit_sqr()};
    const bool finished = drive_for(drive, limits, dt);
    velocity_ = drive.speed;
    e.done = drive.done;
    if (finished) {
        mpos_ = e.target;
    } else {
        const double f = e.len > 0 ? e.done / e.len : 1.0;
        mpos_ = {e.start.x + (e.target.x - e.start.x) * f, e.start.y + (e.target.y - e.start.y) * f};
    }
    return finished;
}

// The speed an entry cruises at, mm/s: its feed within the axes' top speeds, at least 1 mm/min.
double SimSerial::_nominal(const Entry& e) const {
    return std::max(std::min(_effective_feed(e) / 60.0, max_speed_along(e.heading, limits_)), 1.0 / 60.0);
}

// The highest speed² at which the entry in progress may end: the planner brakes to a stop after
// the last queued entry that follows on without a stop, and takes every corner on the way at
// no more than it allows.
double SimSerial::_exit_sqr() const {
    std::size_t joined = 0;
    for (const Entry* before = &*cur_; joined < queue_.size() && blends(*before, queue_[joined]); ++joined)
        before = &queue_[joined];
    double exit_sqr = 0.0;
    for (std::size_t i = joined; i-- > 0;) {
        const Entry& e = queue_[i];
        const double slower = std::min(_nominal(i == 0 ? *cur_ : queue_[i - 1]), _nominal(e));
        const double entry_limit = std::min(e.corner_sqr, slower * slower);
        exit_sqr = std::min(entry_limit, exit_sqr + 2.0 * accel_along(e.heading, limits_) * e.len);
    }
    return exit_sqr;
}

// ---- lines ----

void SimSerial::_line(const std::string& raw) {
    const std::string line = clean_line(raw);
    if (line.empty()) return _out("ok");
    if (line.front() == '$') return _dollar(line);
    if (alarm_) return _out("error:9");
    const auto words = split_words(line);
    if (words.empty()) return _out("error:1");

    std::vector<double> g_words;
    std::map<char, double> values;
    for (const Word& w : words) {
        if (w.letter == 'G')
            g_words.push_back(w.value);
        else if (w.letter != 'M')
            values[w.letter] = w.value;
    }
    bool dwell = false;
    bool set_coords = false;
    for (double g : g_words) {
        if (g == 0 || g == 1)
            motion_ = static_cast<int>(g);
        else if (g == 90)
            absolute_ = true;
        else if (g == 91)
            absolute_ = false;
        else if (g == 4)
            dwell = true;
        else if (g == 10)
            set_coords = true;
        else if (g != 17 && g != 20 && g != 21 && g != 94 && g != 54)
            return _out("error:20");
    }
    if (const auto f = values.find('F'); f != values.end()) feed_ = f->second;

    if (set_coords) {
        if (const auto l = values.find('L'); l != values.end() && l->second == 20) {
            if (const auto x = values.find('X'); x != values.end()) wco_.x = plan_pos_.x - x->second;
            if (const auto y = values.find('Y'); y != values.end()) wco_.y = plan_pos_.y - y->second;
        }
        return _out("ok");
    }
    if (dwell) {
        const auto p = values.find('P');
        Entry e;
        e.kind = Kind::dwell;
        e.time = p != values.end() ? p->second : 0.0;
        queue_.push_back(e);
        return _out("ok");
    }
    if (values.count('X') || values.count('Y')) {
        if (motion_ == 1 && feed_ <= 0) return _out("error:22");
        const Pos target = target_of(plan_pos_, wco_, values, absolute_);
        _queue_move(Kind::move, target, motion_ == 0 ? RAPID : feed_);
        queue_.back().rapid = motion_ == 0;
    }
    _out("ok");
}

void SimSerial::_dollar(const std::string& line) {
    if (line == "$X") {
        if (alarm_) {
            alarm_ = false;
            _out("[MSG:Caution: Unlocked]");
        }
        _out("ok");
    } else if (line == "$H") {
        _home();
    } else if (line.rfind("$J=", 0) == 0) {
        _jog(line.substr(3));
    } else if (line == "$$") {
        _settings();
    } else {
        _out("ok");
    }
}

// The settings as GRBL lists them, the motion settings this machine moves by among them.
void SimSerial::_settings() {
    _out("$0=10");
    _out("$1=25");
    _out("$11=" + fixed(limits_.junction_deviation, 3));
    _out("$22=1 (homing)");
    _out("$100=" + fixed(limits_.steps_per_mm, 3));
    _out("$101=" + fixed(limits_.steps_per_mm, 3));
    _out("$110=" + fixed(limits_.max_rate_x, 3));
    _out("$111=" + fixed(limits_.max_rate_y, 3));
    _out("$120=" + fixed(limits_.accel_x, 3));
    _out("$121=" + fixed(limits_.accel_y, 3));
    _out("$130=600.000");
    _out("$131=400.000");
    _out("ok");
}

void SimSerial::_home() {
    if (_busy()) return _out("error:8");
    alarm_ = false;
    _queue_move(Kind::home, {0.0, 0.0}, HOME_FEED, true);
}

void SimSerial::_jog(const std::string& args) {
    if (alarm_) return _out("error:9");
    std::map<char, double> values;
    for (const Word& w : split_words(args))
        if (w.letter == 'X' || w.letter == 'Y' || w.letter == 'F') values[w.letter] = w.value;
    const bool relative = args.find("G91") != std::string::npos;
    if (!values.count('F')) return _out("error:22");
    const Pos target = target_of(plan_pos_, wco_, values, !relative);
    _queue_move(Kind::jog, target, values['F']);
    _out("ok");
}

void SimSerial::_queue_move(Kind kind, const Pos& target, double feed, bool ok_after) {
    Entry e;
    e.kind = kind;
    e.target = target;
    e.feed = feed;
    e.ok_after = ok_after;
    const Pos from = _end_of_queue();
    e.len = distance(from, target);
    // The planner sees the move from step to step, as GRBL's does, which turns short moves
    // more sharply than their lines; positions stay as the lines give them. A move of no whole
    // step keeps the heading before it and limits no corner.
    const auto on_step = [this](double mm) { return std::nearbyint(mm * limits_.steps_per_mm); };
    const double sx = on_step(target.x) - on_step(from.x), sy = on_step(target.y) - on_step(from.y);
    const double steps = std::hypot(sx, sy);
    e.heading = last_heading_;
    if (steps > 0.0) e.heading = {sx / steps, sy / steps};
    const Entry* before = !queue_.empty() ? &queue_.back() : cur_ ? &*cur_ : nullptr;
    if (before && blends(*before, e))
        e.corner_sqr = steps > 0.0 ? corner_speed_sqr(before->heading, e.heading, limits_)
                                   : std::numeric_limits<double>::infinity();
    last_heading_ = e.heading;
    queue_.push_back(e);
    plan_pos_ = target;
}

// ---- real-time commands ----

void SimSerial::_status() {
    const double fs = cur_ && cur_->kind != Kind::dwell && !hold_ ? _effective_feed(*cur_) : 0.0;
    std::string s = "<";  // appended, not "<" + _state(): g++ 12 warns falsely at -O2
    s += _state();
    s += "|MPos:" + fixed(mpos_.x, 3) + "," + fixed(mpos_.y, 3) + ",0.000";
    s += "|FS:" + fixed(fs, 0) + ",0";
    s += "|WCO:" + fixed(wco_.x, 3) + "," + fixed(wco_.y, 3) + ",0.000";
    s += _override_field() + ">";
    _out(s);
}

std::string SimSerial::_state() const {
    if (alarm_) return "Alarm";
    if (hold_) return "Hold:0";
    if (!_busy()) return "Idle";
    switch (cur_ ? cur_->kind : queue_.front().kind) {
        case Kind::jog:
            return "Jog";
        case Kind::home:
            return "Home";
        default:
            return "Run";
    }
}

void SimSerial::_reset() {
    const bool moving = _busy() && !hold_;
    queue_.clear();
    cur_.reset();
    hold_ = false;
    velocity_ = 0.0;
    _rx.clear();
    plan_pos_ = mpos_;
    absolute_ = true;
    motion_ = 0;
    _restart_overrides();
    if (moving) {
        alarm_ = true;
        _out("ALARM:3");
    }
    _out(BANNER);
    if (alarm_) _out("[MSG:'$H'|'$X' to unlock]");
}

void SimSerial::_jog_cancel() {
    if (cur_ && cur_->kind == Kind::jog) {
        cur_.reset();
        velocity_ = 0.0;
    }
    std::erase_if(queue_, [](const Entry& e) { return e.kind == Kind::jog; });
    plan_pos_ = _end_of_queue();
}

// Where the machine stands once everything still queued has run.
SimSerial::Pos SimSerial::_end_of_queue() const {
    for (auto it = queue_.rbegin(); it != queue_.rend(); ++it)
        if (it->kind != Kind::dwell) return it->target;
    if (cur_ && cur_->kind != Kind::dwell) return cur_->target;
    return mpos_;
}

void SimSerial::_out(std::string_view line) {
    _tx += line;
    _tx += "\r\n";
}

}  // namespace machine
