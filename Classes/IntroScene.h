// The title screen: the last board played and the play button.
#pragma once

#include "engine/scene/Scene.h"

class IntroScene : public tv::Layer {
public:
    bool init() override;

    static tv::Scene* createScene();
    static IntroScene* create();
};
