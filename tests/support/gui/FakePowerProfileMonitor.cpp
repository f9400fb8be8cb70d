/*
 * Registers a small GObject class that implements GPowerProfileMonitor and keeps its power-saver
 * flag in a plain field. Readers get the flag through the overridden interface property, while
 * tests write the field directly through `setFakePowerSaver`, which therefore has to send the
 * notification itself.
 */
#include "support/gui/FakePowerProfileMonitor.hpp"

extern "C" {

// GObject requires the parent instance to come first: the casts between GObject and this struct
// rely on both sharing one address.
typedef struct {
    GObject parent;
    gboolean powerSaver;
} QuarnFakePowerMonitor;

typedef struct {
    GObjectClass parent;
} QuarnFakePowerMonitorClass;

static void quarn_fake_power_monitor_iface_init(GPowerProfileMonitorInterface*) {}

// GPowerProfileMonitor has GInitable as a prerequisite, so the type must provide it although there
// is nothing to set up.
static gboolean quarn_fake_power_monitor_init_sync(GInitable*, GCancellable*, GError**) { return TRUE; }

static void quarn_fake_power_monitor_initable_init(GInitableIface* iface) {
    iface->init = quarn_fake_power_monitor_init_sync;
}

// GInitable has to be added first: GObject refuses an interface whose prerequisite the type
// doesn't yet implement.
G_DEFINE_TYPE_WITH_CODE(QuarnFakePowerMonitor, quarn_fake_power_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, quarn_fake_power_monitor_initable_init)
                            G_IMPLEMENT_INTERFACE(G_TYPE_POWER_PROFILE_MONITOR, quarn_fake_power_monitor_iface_init))

enum { PROP_POWER_SAVER = 1 };

static void quarn_fake_power_monitor_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = reinterpret_cast<QuarnFakePowerMonitor*>(object);
    if (id == PROP_POWER_SAVER) {
        g_value_set_boolean(value, self->powerSaver);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void quarn_fake_power_monitor_class_init(QuarnFakePowerMonitorClass* klass) {
    G_OBJECT_CLASS(klass)->get_property = quarn_fake_power_monitor_get_property;
    // The interface already declares the property; overriding it ties that declaration to this
    // class's id, which is what `get_property` receives.
    g_object_class_override_property(G_OBJECT_CLASS(klass), PROP_POWER_SAVER, "power-saver-enabled");
}

// Nothing to set: GObject zero-fills new instances, so the flag starts out FALSE.
static void quarn_fake_power_monitor_init(QuarnFakePowerMonitor*) {}

}  // extern "C"

namespace quarn::test {

GPowerProfileMonitor* createFakePowerProfileMonitor(bool powerSaver) {
    auto* monitor = static_cast<QuarnFakePowerMonitor*>(g_object_new(quarn_fake_power_monitor_get_type(), nullptr));
    // Written without a notification, as nobody can have connected to the new object yet.
    monitor->powerSaver = powerSaver;
    return G_POWER_PROFILE_MONITOR(monitor);
}

void setFakePowerSaver(GPowerProfileMonitor* monitor, bool powerSaver) {
    auto* self = reinterpret_cast<QuarnFakePowerMonitor*>(monitor);
    // Setting the same value again stays silent, so handlers hear only real changes.
    if (self->powerSaver == powerSaver) return;
    self->powerSaver = powerSaver;
    g_object_notify(G_OBJECT(monitor), "power-saver-enabled");
}

}  // namespace quarn::test
