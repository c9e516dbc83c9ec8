#include "platform/desktop/AtspiAccessibility.h"

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "platform/desktop/AccessibleRoles.h"
#include "platform/desktop/DesktopLog.h"
#include "platform/desktop/X11Display.h"

namespace platform::desktop {

namespace {

// Queries cross into other processes; a hung application must not hang ours for long.
constexpr int queryTimeoutMs = 800;
constexpr int searchLimit = 4000;  // elements visited when looking for the focus without Collection

struct ErrorSlot {
    GError* error = nullptr;
    ~ErrorSlot() {
        if (error) g_error_free(error);
    }
    GError** operator&() { return &error; }
    bool failed() const { return error != nullptr; }
};

template <typename T>
struct GObjectRef {
    T* object = nullptr;
    explicit GObjectRef(T* o = nullptr) : object(o) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef() {
        if (object) g_object_unref(object);
    }
    T* get() const { return object; }
    T* release() { return std::exchange(object, nullptr); }
    explicit operator bool() const { return object != nullptr; }
};

// The time the calls of one query may take: each call gets what is left, and
// none is made once nothing is. Without a limit every call gets the standard
// timeout. The timeout is a setting of the whole AT-SPI library, so every
// call sets its own (all calls run on the main thread).
class CallBudget {
public:
    CallBudget() = default;
    explicit CallBudget(std::optional<std::chrono::milliseconds> limit) {
        if (limit) end_ = std::chrono::steady_clock::now() + *limit;
    }

    // Milliseconds the next call may take; nothing when the time is spent.
    std::optional<int> timeout() const {
        if (!end_) return queryTimeoutMs;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end_ - std::chrono::steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        return int(std::min<long long>(left, queryTimeoutMs));
    }

    // Before each call: false when the time is spent.
    bool allowCall() const {
        const auto ms = timeout();
        if (!ms) return false;
        atspi_set_timeout(*ms, 2 * queryTimeoutMs);
        return true;
    }

private:
    std::optional<std::chrono::steady_clock::time_point> end_;
};

bool hasState(AtspiAccessible* accessible, AtspiStateType state, const CallBudget& budget) {
    if (!budget.allowCall()) return false;
    GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), state);
}

bool initialise() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = atspi_init() >= 0;
        if (ready)
            atspi_set_timeout(queryTimeoutMs, 2 * queryTimeoutMs);
        else
            logDesktop(platform::log::OsLogType::error, "Accessibility", "Cannot connect to the accessibility bus");
    });
    return ready;
}

std::optional<ScreenRect> takeRect(AtspiRect* rect) {
    if (!rect) return std::nullopt;
    ScreenRect result{double(rect->x), double(rect->y), double(rect->width), double(rect->height)};
    g_free(rect);
    return result;
}

class AtspiElement : public AccessibleElement {
public:
    AtspiElement(AtspiAccessible* accessible, CallBudget budget) : accessible_(accessible), budget_(budget) {}

    std::optional<std::string> role() override {
        if (!budget_.allowCall()) return std::nullopt;
        ErrorSlot error;
        AtspiRole role = atspi_accessible_get_role(accessible_.get(), &error);
        if (error.failed()) return std::nullopt;
        AtspiRoleFacts facts;
        facts.role = role;
        if (!budget_.allowCall()) return std::nullopt;
        ErrorSlot nameError;
        if (gchar* name = atspi_accessible_get_role_name(accessible_.get(), &nameError)) {
            facts.roleName = name;
            g_free(name);
        }
        if (!budget_.allowCall()) return std::nullopt;
        GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(accessible_.get()));
        if (states) {
            facts.editable = atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE);
            facts.singleLine = atspi_state_set_contains(states.get(), ATSPI_STATE_SINGLE_LINE);
        }
        if (role == ATSPI_ROLE_ENTRY && budget_.allowCall()) {
            ErrorSlot attributesError;
            if (GHashTable* attributes = atspi_accessible_get_attributes(accessible_.get(), &attributesError)) {
                auto* xmlRoles = static_cast<const char*>(g_hash_table_lookup(attributes, "xml-roles"));
                facts.searchBox = xmlRoles && std::string_view(xmlRoles).find("searchbox") != std::string_view::npos;
                g_hash_table_unref(attributes);
            }
        }
        return roleNameForAtspi(facts);
    }

    std::optional<TextRange> selectedTextRange() override {
        GObjectRef<AtspiText> text(atspi_accessible_get_text_iface(accessible_.get()));
        if (!text || !budget_.allowCall()) return std::nullopt;
        ErrorSlot countError;
        gint selections = atspi_text_get_n_selections(text.get(), &countError);
        if (!countError.failed() && selections > 0 && budget_.allowCall()) {
            ErrorSlot error;
            if (AtspiRange* range = atspi_text_get_selection(text.get(), 0, &error)) {
                TextRange result{range->start_offset, range->end_offset - range->start_offset};
                g_free(range);
                return result;
            }
        }
        if (!budget_.allowCall()) return std::nullopt;
        ErrorSlot error;
        gint caret = atspi_text_get_caret_offset(text.get(), &error);
        if (error.failed() || caret < 0) return std::nullopt;
        return TextRange{caret, 0};
    }

    std::optional<ScreenRect> boundsForRange(TextRange range) override {
        GObjectRef<AtspiText> text(atspi_accessible_get_text_iface(accessible_.get()));
        if (!text || !budget_.allowCall()) return std::nullopt;
        ErrorSlot error;
        if (range.length > 0)
            return takeRect(atspi_text_get_range_extents(text.get(), gint(range.location), gint(range.location + range.length),
                                                         ATSPI_COORD_TYPE_SCREEN, &error));
        // A bare caret: the left edge of the character after it, without width.
        auto rect = takeRect(atspi_text_get_character_extents(text.get(), gint(range.location), ATSPI_COORD_TYPE_SCREEN, &error));
        if (rect) rect->width = 0;
        return rect;
    }

    std::optional<ScreenPoint> position() override {
        auto rect = extents();
        return rect ? std::optional<ScreenPoint>({rect->x, rect->y}) : std::nullopt;
    }

    std::optional<ScreenSize> size() override {
        auto rect = extents();
        return rect ? std::optional<ScreenSize>({rect->width, rect->height}) : std::nullopt;
    }

private:
    std::optional<ScreenRect> extents() {
        GObjectRef<AtspiComponent> component(atspi_accessible_get_component_iface(accessible_.get()));
        if (!component || !budget_.allowCall()) return std::nullopt;
        ErrorSlot error;
        return takeRect(atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &error));
    }

    GObjectRef<AtspiAccessible> accessible_;
    CallBudget budget_;
};

AtspiAccessible* focusedByCollection(AtspiAccessible* window, const CallBudget& budget) {
    GObjectRef<AtspiCollection> collection(atspi_accessible_get_collection_iface(window));
    if (!collection || !budget.allowCall()) return nullptr;
    GArray* wanted = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
    AtspiStateType focused = ATSPI_STATE_FOCUSED;
    g_array_append_val(wanted, focused);
    GObjectRef<AtspiStateSet> states(atspi_state_set_new(wanted));
    g_array_free(wanted, TRUE);
    GObjectRef<AtspiMatchRule> rule(atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE,
                                                         nullptr, ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE,
                                                         FALSE));
    ErrorSlot error;
    GArray* matches = atspi_collection_get_matches(collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
    if (!matches) return nullptr;
    AtspiAccessible* found = nullptr;
    for (guint i = 0; i < matches->len; ++i) {
        auto* match = g_array_index(matches, AtspiAccessible*, i);
        if (!found)
            found = match;
        else
            g_object_unref(match);
    }
    g_array_free(matches, TRUE);
    return found;
}

AtspiAccessible* focusedBySearch(AtspiAccessible* node, int& visits, const CallBudget& budget) {
    if (--visits < 0) return nullptr;
    if (hasState(node, ATSPI_STATE_FOCUSED, budget)) return static_cast<AtspiAccessible*>(g_object_ref(node));
    if (!budget.allowCall()) return nullptr;
    ErrorSlot error;
    gint count = atspi_accessible_get_child_count(node, &error);
    for (gint i = 0; !error.failed() && i < count && visits > 0 && budget.allowCall(); ++i) {
        ErrorSlot childError;
        GObjectRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, i, &childError));
        if (!child) continue;
        if (AtspiAccessible* found = focusedBySearch(child.get(), visits, budget)) return found;
    }
    return nullptr;
}

bool busEnabled(int timeoutMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusInterface properties("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", bus);
    properties.setTimeout(timeoutMs);
    QDBusReply<QDBusVariant> reply = properties.call("Get", "org.a11y.Status", "IsEnabled");
    return reply.isValid() && reply.value().variant().toBool();
}

}  // namespace

bool AtspiAccessibility::accessibilityBusEnabled() {
    return busEnabled(queryTimeoutMs);
}

namespace {

void keepToolkitAccessibilityOn() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return;
    if (g_settings_schema_has_key(schema, "toolkit-accessibility")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        if (!g_settings_set_boolean(settings, "toolkit-accessibility", TRUE))
            logDesktop(platform::log::OsLogType::error, "Accessibility", "Cannot keep the assistive technologies on: the setting is locked");
        g_settings_sync();
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
}

}  // namespace

bool AtspiAccessibility::enableAccessibilityBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusInterface properties("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", bus);
    properties.setTimeout(queryTimeoutMs);
    QDBusReply<void> reply = properties.call("Set", "org.a11y.Status", "IsEnabled", QVariant::fromValue(QDBusVariant(true)));
    if (!reply.isValid()) {
        logDesktop(platform::log::OsLogType::error, "Accessibility",
                   "The accessibility bus did not turn on: " + reply.error().message().toStdString());
        return false;
    }
    keepToolkitAccessibilityOn();
    return true;
}

bool AtspiAccessibility::xtestAvailable() {
    const auto extensions = X11Display::serverExtensions();
    return extensions && extensions->xtest;
}

bool AtspiAccessibility::isProcessTrusted() {
    return accessibilityBusEnabled() && xtestAvailable();
}

namespace {

// The focused element of another application's active window; null when
// there is none or the budget is spent. The caller owns the reference.
AtspiAccessible* findFocused(const CallBudget& budget) {
    if (!budget.timeout() || !busEnabled(*budget.timeout()) || !initialise()) return nullptr;
    GObjectRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop || !budget.allowCall()) return nullptr;
    ErrorSlot error;
    gint applications = atspi_accessible_get_child_count(desktop.get(), &error);
    for (gint a = 0; !error.failed() && a < applications && budget.allowCall(); ++a) {
        ErrorSlot appError;
        GObjectRef<AtspiAccessible> application(atspi_accessible_get_child_at_index(desktop.get(), a, &appError));
        if (!application) continue;
        if (!budget.allowCall()) return nullptr;
        // Our own windows take no dictated text: the focus there is no one's.
        ErrorSlot processError;
        if (atspi_accessible_get_process_id(application.get(), &processError) == guint(getpid()) && !processError.failed()) continue;
        if (!budget.allowCall()) return nullptr;
        ErrorSlot windowsError;
        gint windows = atspi_accessible_get_child_count(application.get(), &windowsError);
        for (gint w = 0; !windowsError.failed() && w < windows && budget.allowCall(); ++w) {
            ErrorSlot windowError;
            GObjectRef<AtspiAccessible> window(atspi_accessible_get_child_at_index(application.get(), w, &windowError));
            if (!window || !hasState(window.get(), ATSPI_STATE_ACTIVE, budget)) continue;
            AtspiAccessible* focused = focusedByCollection(window.get(), budget);
            if (!focused) {
                int visits = searchLimit;
                focused = focusedBySearch(window.get(), visits, budget);
            }
            if (focused) return focused;
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<AccessibleElement> AtspiAccessibility::focusedElement() {
    const CallBudget budget(limit_);
    AtspiAccessible* focused = findFocused(budget);
    return focused ? std::make_unique<AtspiElement>(focused, budget) : nullptr;
}

std::optional<AtspiAccessibility::FocusedText> AtspiAccessibility::focusedText() {
    const CallBudget budget(limit_);
    GObjectRef<AtspiAccessible> focused(findFocused(budget));
    if (!focused) return std::nullopt;
    AtspiElement element(static_cast<AtspiAccessible*>(g_object_ref(focused.get())), budget);
    const auto range = element.selectedTextRange();
    const AtspiObject& object = focused.get()->parent;
    if (!range || !object.app || !object.app->bus_name || !object.path) return std::nullopt;
    return FocusedText{object.app->bus_name, object.path, range->location};
}

}  // namespace platform::desktop
