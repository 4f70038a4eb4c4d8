// The stage select screen: size tabs, a page of 80 stages with thumbnails, paging.
#include "MapScene.h"

tv::Scene* MapScene::createScene() {
    tv::Scene* scene = tv::Scene::create();
    scene->addChild(MapScene::create());
    return scene;
}

MapScene* MapScene::create() {
    auto* layer = new MapScene();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool MapScene::init() { return tv::Layer::init(); }
