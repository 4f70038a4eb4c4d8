// The stage select screen: size tabs, a page of 80 stages with thumbnails, paging.
#pragma once

#include "engine/scene/Scene.h"

class MapScene : public tv::Layer {
public:
    bool init() override;

    static tv::Scene* createScene();
    static MapScene* create();
};
