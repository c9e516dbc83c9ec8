#include "support/desktop/FakeEventTapFactory.h"

#include <algorithm>
#include <set>
#include <utility>

namespace testsupport {

using platform::desktop::ActiveEventTap;
using platform::desktop::EventMask;
using platform::desktop::EventTap;
using platform::desktop::KeyCombo;
using platform::desktop::KeyEvent;
using platform::desktop::KeyEventType;

struct ListenTap;
struct ActiveTap;

struct FakeEventTapFactory::Registry {
    std::vector<ListenTap*> listenTaps;
    ActiveTap* activeTap = nullptr;
    std::uint32_t time = 0;
    std::set<std::int64_t> keysDown;  // physical

    void note(const KeyEvent& event) {
        const bool press = event.type == KeyEventType::flagsChanged ? event.modifierDown : event.type == KeyEventType::keyDown;
        if (press)
            keysDown.insert(event.physicalKey);
        else
            keysDown.erase(event.physicalKey);
    }
};

struct ListenTap : EventTap {
    ListenTap(std::shared_ptr<FakeEventTapFactory::Registry> registry, std::uint64_t mask, platform::desktop::KeyEventHandler handler)
        : registry(std::move(registry)), mask(mask), handler(std::move(handler)) {
        this->registry->listenTaps.push_back(this);
    }
    ~ListenTap() override { std::erase(registry->listenTaps, this); }

    void catchUp() override {
        for (const KeyEvent& event : std::exchange(unread, {}))
            if (mask & EventMask::of(event.type)) handler(event);
    }
    std::optional<std::vector<std::int64_t>> keysDown() override {
        return std::vector<std::int64_t>(registry->keysDown.begin(), registry->keysDown.end());
    }

    std::shared_ptr<FakeEventTapFactory::Registry> registry;
    std::uint64_t mask;
    platform::desktop::KeyEventHandler handler;
    std::vector<KeyEvent> unread;
};

struct ActiveTap : ActiveEventTap {
    ActiveTap(std::shared_ptr<FakeEventTapFactory::Registry> registry, platform::desktop::KeyEventFilter filter)
        : registry(std::move(registry)), filter(std::move(filter)) {
        this->registry->activeTap = this;
    }
    ~ActiveTap() override {
        if (registry->activeTap == this) registry->activeTap = nullptr;
    }
    std::uint32_t setInterceptedKeys(std::vector<KeyCombo> combos) override {
        intercepted = std::move(combos);
        return registry->time;
    }

    std::shared_ptr<FakeEventTapFactory::Registry> registry;
    platform::desktop::KeyEventFilter filter;
    std::vector<KeyCombo> intercepted;
};

FakeEventTapFactory::FakeEventTapFactory() : registry_(std::make_shared<Registry>()) {}
FakeEventTapFactory::~FakeEventTapFactory() = default;

std::unique_ptr<EventTap> FakeEventTapFactory::createListenOnlyTap(std::uint64_t eventMask, platform::desktop::KeyEventHandler handler) {
    if (refuseTaps) return nullptr;
    return std::make_unique<ListenTap>(registry_, eventMask, std::move(handler));
}

std::unique_ptr<ActiveEventTap> FakeEventTapFactory::createActiveTap(platform::desktop::KeyEventFilter filter) {
    if (refuseTaps || refuseActiveTaps) return nullptr;
    ++activeTapsCreated_;
    return std::make_unique<ActiveTap>(registry_, std::move(filter));
}

void FakeEventTapFactory::send(const KeyEvent& event) {
    registry_->note(event);
    auto taps = registry_->listenTaps;  // a handler may remove its tap
    for (auto* tap : taps)
        if (std::find(registry_->listenTaps.begin(), registry_->listenTaps.end(), tap) != registry_->listenTaps.end() &&
            (tap->mask & EventMask::of(event.type)))
            tap->handler(event);
}

void FakeEventTapFactory::sendLate(const KeyEvent& event) {
    registry_->note(event);
    for (auto* tap : registry_->listenTaps) tap->unread.push_back(event);
}

void FakeEventTapFactory::readLateEvents() {
    auto taps = registry_->listenTaps;  // a handler may remove its tap
    for (auto* tap : taps)
        if (std::find(registry_->listenTaps.begin(), registry_->listenTaps.end(), tap) != registry_->listenTaps.end()) tap->catchUp();
}

void FakeEventTapFactory::sendLost(const KeyEvent& event) {
    registry_->note(event);
}

std::optional<bool> FakeEventTapFactory::sendToActive(const KeyEvent& event) {
    registry_->note(event);
    auto* tap = registry_->activeTap;
    if (!tap) return std::nullopt;
    bool swallowed = tap->filter(event);
    return event.type == KeyEventType::flagsChanged ? false : swallowed;
}

void FakeEventTapFactory::setTime(std::uint32_t time) { registry_->time = time; }

int FakeEventTapFactory::liveListenTaps() const { return int(registry_->listenTaps.size()); }

std::vector<std::uint64_t> FakeEventTapFactory::listenTapMasks() const {
    std::vector<std::uint64_t> masks;
    for (auto* tap : registry_->listenTaps) masks.push_back(tap->mask);
    return masks;
}

std::optional<std::vector<KeyCombo>> FakeEventTapFactory::interceptedKeys() const {
    if (!registry_->activeTap) return std::nullopt;
    return registry_->activeTap->intercepted;
}

}  // namespace testsupport
