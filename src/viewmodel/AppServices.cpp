#include "viewmodel/AppServices.h"

#include <utility>

namespace lunotar {

namespace {

// A dynamic property of the engine: the link dies with the engine, and an
// engine without it has no services.
constexpr char servicesProperty[] = "lunotarServices";

} // namespace

AppServices::AppServices(RandomSource random, ClipboardService& clipboard, Scheduler& scheduler,
                         CopyTimings timings, QObject* parent)
    : QObject(parent)
    , m_random(std::move(random))
    , m_clipboard(clipboard)
    , m_scheduler(scheduler)
    , m_timings(timings) {}

void AppServices::attachTo(QQmlEngine& engine) {
    engine.setProperty(servicesProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    connect(this, &QObject::destroyed, &engine, [&engine](QObject* gone) {
        if (engine.property(servicesProperty).value<QObject*>() == gone)
            engine.setProperty(servicesProperty, QVariant());
    });
}

AppServices* AppServices::of(const QQmlEngine& engine) {
    return qobject_cast<AppServices*>(engine.property(servicesProperty).value<QObject*>());
}

} // namespace lunotar
