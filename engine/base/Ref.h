// Reference counting with an autorelease pool that the director drains once per frame.
#pragma once

#include <cstddef>
#include <vector>

namespace tv {

class Ref {
public:
    virtual ~Ref();
    void retain();
    // Deletes the object when the count reaches zero.
    void release();
    // Hands one reference to the current autorelease pool, released at the end of the frame.
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }

protected:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

private:
    unsigned int _referenceCount = 1;
};

class AutoreleasePool {
public:
    static AutoreleasePool* getInstance();
    void addObject(Ref* object);
    // Releases every object added since the last clear; objects autoreleased while clearing
    // wait for the next clear.
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
};

// A boxed integer, used where a callback hands an engine object carrying a number.
class Integer : public Ref {
public:
    static Integer* create(int v);
    int getValue() const { return _value; }

private:
    explicit Integer(int v) : _value(v) {}
    int _value;
};

// Helper for the create() convention: construct, init, autorelease; null when init fails.
template <typename T, typename... Args>
T* createAndInit(Args&&... args) {
    T* obj = new T();
    if (obj->init(static_cast<Args&&>(args)...)) {
        obj->autorelease();
        return obj;
    }
    delete obj;
    return nullptr;
}

}  // namespace tv
