#pragma once
// The engine's UI layer in one include: the UI space and anchors, widgets, the UI camera and the
// drawing list.
#include "engine/ui/UICamera.h"
#include "engine/ui/UIDraw.h"
#include "engine/ui/UIPainter.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/Widgets.h"
