/*
 * Confirming makes the rating call and nothing else, with no Hide.
 */
#include "game/screens/RateDlg.h"
#include "game/services/TolvoSdk.h"

namespace game {

void RateDlg::OnConfirm() { TolvoSdk::Instance()->Rate(); }

}  // namespace game
