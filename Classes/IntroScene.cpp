// The title screen: the last board played and the play button.
#include "IntroScene.h"

tv::Scene* IntroScene::createScene() {
    tv::Scene* scene = tv::Scene::create();
    scene->addChild(IntroScene::create());
    return scene;
}

IntroScene* IntroScene::create() {
    auto* layer = new IntroScene();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool IntroScene::init() { return tv::Layer::init(); }
