#include "services/analytics_start.h"

#include "platform/core/engine.h"
#include "platform/device/services.h"
#include "platform/scene/registry.h"
#include "platform/sdk_standins/ad_stand_ins.h"
#include "platform/sdk_standins/analytics.h"

namespace zibble {

void direbase::start() {
    Analytics& analytics = engine().system<AdStandIns>().analytics();
    // The frame goes on; the status is not read: a missing dependency changes nothing here.
    analytics.check_and_fix_dependencies().on_completed(
        [&analytics](DependencyStatus) { analytics.set_collection_enabled(true); });
}

ZIBBLE_COMPONENT(direbase) {
    return TypeBuilder<direbase>("direbase");
}

}  // namespace zibble
