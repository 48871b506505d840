#pragma once
// Draws the notices that are showing (engine::Notices) over everything, at the top of the
// screen: one dark strip per notice, its text wrapped to the screen's width.
namespace app {
void installNoticePainter();
}
