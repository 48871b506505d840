/*
 * Runs DelayInvoke's waiting routine on this component instead of the shared runner.
 */
#include "game/services/BrascBehaviour.h"
#include "game/services/DelayInvoke.h"

namespace game {

void BrascBehaviour::Invoke(Task task, float time) {
    startRoutine(DelayInvoke::start(std::move(task), time));
}

} // namespace game
