// The ad stand-in's placements and its queue of listener events, drained once per frame.
#include "engine/services/AdPlugin.h"

#include <deque>
#include <map>

#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"

namespace tv {
namespace {

// Imitates an ad network by changing placement state at once and reporting it to the listener on
// later frames. Calls such as cache and show queue events through raise, which schedules pump;
// pump advances a clock, takes out the events that are due and passes them to deliver, which calls
// the listener. All of this shares one static State. A placement must be configured and init
// called before cache or show, otherwise they queue a failure event instead.
enum class EventKind { Received, Failed, WillPresent, WillDismiss, DidDismiss };

struct Event {
    EventKind kind;
    std::string name;
    std::string message;
    unsigned int afterFrame;  // raised only in a frame later than this one
    float due;                // and once the plug-in's clock has reached this
};

struct Placement {
    AdPlugin::Format format = AdPlugin::Format::Banner;
    bool loaded = false;
    bool showing = false;
};

// config is kept apart from placements so that reset can drop the runtime state and keep the
// configuration.
struct State {
    std::map<std::string, AdPlugin::Format> config;
    std::map<std::string, Placement> placements;
    AdListener* listener = nullptr;
    bool initialised = false;
    std::vector<std::string> calls;
    std::deque<Event> events;
    float clock = 0;
};

// The address of this one object also serves as the scheduler target, paired with kPumpKey, when
// pump is scheduled and unscheduled.
State& state() {
    static State s;
    return s;
}

const char* const kPumpKey = "tv.AdPlugin.pump";
const char* kindName(EventKind k) {
    switch (k) {
        case EventKind::Received:
            return "received";
        case EventKind::Failed:
            return "failed";
        case EventKind::WillPresent:
            return "willPresentScreen";
        case EventKind::WillDismiss:
            return "willDismissScreen";
        case EventKind::DidDismiss:
            return "didDismissScreen";
    }
    return "?";
}

void pump(float dt);

void raise(EventKind kind, const std::string& name, float delay = 0, const std::string& message = "") {
    State& s = state();
    Director* d = Director::getInstance();
    s.events.push_back({kind, name, message, d->getTotalFrames(), s.clock + delay});
    // Requested on every raise, because pump unschedules itself whenever the queue runs empty.
    d->getScheduler()->schedule(pump, &s, 0, false, kPumpKey);
}

void deliver(const Event& e) {
    State& s = state();
    // Cleared before the listener is called, and even without one, so onDidDismissScreen can
    // already show the placement again. During onWillDismissScreen it still counts as showing.
    if (e.kind == EventKind::DidDismiss) s.placements[e.name].showing = false;
    log("AdPlugin: event %s %s%s%s", kindName(e.kind), e.name.c_str(), e.message.empty() ? "" : ": ",
        e.message.c_str());
    // Read afresh for each event, so a handler that removes the listener also silences the rest of
    // the batch.
    AdListener* l = s.listener;
    if (!l) return;
    switch (e.kind) {
        case EventKind::Received:
            l->onAdReceived(e.name);
            break;
        case EventKind::Failed:
            l->onAdFailed(e.name, e.message);
            break;
        case EventKind::WillPresent:
            l->onWillPresentScreen(e.name);
            break;
        case EventKind::WillDismiss:
            l->onWillDismissScreen(e.name);
            break;
        case EventKind::DidDismiss:
            l->onDidDismissScreen(e.name);
            break;
    }
}

void pump(float dt) {
    State& s = state();
    s.clock += dt;
    unsigned int frame = Director::getInstance()->getTotalFrames();
    // Take the due events out first: listeners cache and show from inside their handlers,
    // which queues new events behind these.
    std::vector<Event> due;
    for (auto it = s.events.begin(); it != s.events.end();) {
        // Both conditions must hold: an event raised in frame 120 waits for frame 121 even with no
        // delay. The small tolerance absorbs rounding in the summed frame times, so a clock at
        // 0.99995 satisfies a due time of 1.0.
        if (frame > it->afterFrame && s.clock >= it->due - 1e-4f) {
            due.push_back(*it);
            it = s.events.erase(it);
        } else {
            ++it;
        }
    }
    for (const Event& e : due) deliver(e);
    // Tested after delivery, so events queued by the handlers keep the pump running.
    if (s.events.empty()) Director::getInstance()->getScheduler()->unschedule(kPumpKey, &s);
}

// Public calls record themselves before any check, so refused ones appear in the list too.
void record(const std::string& call) {
    state().calls.push_back(call);
    log("AdPlugin: %s", call.c_str());
}

// The placement, or null after raising the failure the network would report.
Placement* usable(const std::string& name) {
    State& s = state();
    if (!s.initialised) {
        raise(EventKind::Failed, name, 0, "the plug-in is not initialised");
        return nullptr;
    }
    auto it = s.config.find(name);
    if (it == s.config.end()) {
        raise(EventKind::Failed, name, 0, "no such placement");
        return nullptr;
    }
    // Creates the entry on first use. The format is copied from config each time, so a changed
    // configuration takes effect at the next cache or show.
    Placement& p = s.placements[name];
    p.format = it->second;
    return &p;
}

}  // namespace

void AdPlugin::configurePlacement(const std::string& name, Format format) {
    state().config[name] = format;
}

void AdPlugin::init() {
    record("init");
    state().initialised = true;
}

void AdPlugin::setListener(AdListener* listener) {
    record("setListener");
    state().listener = listener;
}

void AdPlugin::removeListener() {
    record("removeListener");
    state().listener = nullptr;
}

void AdPlugin::cache(const std::string& name) {
    record("cache " + name);
    Placement* p = usable(name);
    if (!p) return;
    // Set at once, so a show straight after cache succeeds before onAdReceived has been delivered.
    p->loaded = true;
    raise(EventKind::Received, name);
}

void AdPlugin::show(const std::string& name) {
    record("show " + name);
    Placement* p = usable(name);
    if (!p) return;
    // A banner needs no cache call, as the first show loads it. It stays loaded through hide, so
    // later shows raise nothing.
    if (p->format == Format::Banner) {
        if (!p->loaded) {
            p->loaded = true;
            raise(EventKind::Received, name);
        }
        p->showing = true;
        return;
    }
    // Tested before loaded, so a show during display fails without using up an ad cached in the
    // meantime.
    if (p->showing) {
        raise(EventKind::Failed, name, 0, "already on screen");
        return;
    }
    if (!p->loaded) {
        raise(EventKind::Failed, name, 0, "no ad loaded");
        return;
    }
    p->loaded = false;
    p->showing = true;
    raise(EventKind::WillPresent, name);
    // With the clock at 5.0, both dismissal events fall due at 6.0. They arrive in the order
    // queued, so WillDismiss has to be raised first.
    raise(EventKind::WillDismiss, name, kFullScreenSeconds);
    raise(EventKind::DidDismiss, name, kFullScreenSeconds);
}

// Affects banners only; a full-screen ad stays up until its DidDismiss event is delivered or reset
// is called.
void AdPlugin::hide(const std::string& name) {
    record("hide " + name);
    State& s = state();
    auto it = s.placements.find(name);
    if (it != s.placements.end() && it->second.format == Format::Banner) it->second.showing = false;
}

bool AdPlugin::isShowing(const std::string& name) {
    State& s = state();
    auto it = s.placements.find(name);
    return it != s.placements.end() && it->second.showing;
}

// Refers to the live list, which later calls extend and clearCalls or reset empties; copy it to
// keep a snapshot.
const std::vector<std::string>& AdPlugin::getCalls() {
    return state().calls;
}

void AdPlugin::clearCalls() {
    state().calls.clear();
}

void AdPlugin::reset() {
    State& s = state();
    if (Director* d = Director::peekInstance()) d->getScheduler()->unschedule(kPumpKey, &s);
    s.placements.clear();
    s.listener = nullptr;
    s.initialised = false;
    s.calls.clear();
    s.events.clear();
    // Goes back to zero together with the queue, since due times are measured on this clock: a
    // leftover event due at 6.0 would wait six more seconds.
    s.clock = 0;
}

}  // namespace tv
