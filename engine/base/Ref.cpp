// Reference counting and the per-frame autorelease pool.
#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>

namespace tv {

// Implements manual ownership: an object starts with one reference and deletes itself when
// release() drops the last. autorelease() passes one reference to the single shared pool, which
// gives it up at the next clear().
Ref::~Ref() = default;

void Ref::retain() {
    ++_referenceCount;
}

void Ref::release() {
    assert(_referenceCount > 0);
    if (--_referenceCount == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance()->addObject(this);
    return this;
}

AutoreleasePool* AutoreleasePool::getInstance() {
    static AutoreleasePool pool;
    return &pool;
}

void AutoreleasePool::addObject(Ref* object) {
    // No duplicate check: an object added twice is released twice.
    _objects.push_back(object);
}

void AutoreleasePool::clear() {
    std::vector<Ref*> objects;
    // Emptying _objects first keeps the loop's iterators valid if a destructor autoreleases
    // something.
    objects.swap(_objects);
    for (Ref* o : objects) o->release();
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

Integer* Integer::create(int v) {
    auto* i = new Integer(v);
    i->autorelease();
    return i;
}

}  // namespace tv
