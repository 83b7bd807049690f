/*
 * Off Apple platforms, this emulates the same runtime calls with an in-process registry. Classes
 * are named records with a superclass link and a map from selector to a heap slot holding an Imp,
 * and that slot's address is the Method. Selectors are interned strings, and objects are tied to
 * classes through bindObject. One mutex guards all of it. Any non-null object never bound is
 * answered as an instance of a lazily built ZorvPeerView.
 */
#if ! defined (__APPLE__)

#include "platform/ObjcRuntime.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace zorvmac::runtime
{
namespace
{
struct ClassRecord
{
    std::string name;
    ClassRecord* superclass = nullptr;
    std::map<Selector, std::unique_ptr<Imp>> methods;   // a method is the address of its slot
};

struct Registry
{
    std::recursive_mutex lock;
    std::map<std::string, std::unique_ptr<ClassRecord>> classes;
    std::map<std::string, std::unique_ptr<std::string>> selectors;
    // Filled only by bindObject; classOf treats any other non-null pointer as a peer view.
    std::map<void*, ClassRecord*> objects;
    ClassRecord* peerView = nullptr;
};

// What the base view class answers when asked for its text input context: a
// context object per view, like the platform's own default.
void* defaultInputContext (void* self, Selector)
{
    // Offsetting self gives each view its own non-null context pointer, and the result is never
    // dereferenced here.
    return static_cast<char*> (self) + 1;
}

Registry& registry()
{
    static Registry r;
    return r;
}

ClassRecord* define (Registry& r, const std::string& name, ClassRecord* superclass)
{
    // A new name gets an empty entry from operator[]; an existing name keeps its record and its
    // first superclass, so a redefinition changes nothing.
    auto& slot = r.classes[name];
    if (slot == nullptr)
    {
        slot = std::make_unique<ClassRecord>();
        slot->name = name;
        slot->superclass = superclass;
    }
    return slot.get();
}

Selector selectorOf (Registry& r, const char* name)
{
    // Interning gives one string per name, so selectors compare by address: two registrations of
    // "inputContext" return the same handle.
    auto& slot = r.selectors[name];
    if (slot == nullptr)
        slot = std::make_unique<std::string> (name);
    return slot.get();
}

ClassRecord* peerView (Registry& r)
{
    // Built once: ZorvPeerView has no methods of its own and finds inputContext one step up the
    // chain, on ZorvView.
    if (r.peerView == nullptr)
    {
        auto* base = define (r, "ZorvView", nullptr);
        base->methods[selectorOf (r, "inputContext")] = std::make_unique<Imp> (&defaultInputContext);
        r.peerView = define (r, "ZorvPeerView", base);
    }
    return r.peerView;
}
} // namespace

Class classOf (void* object)
{
    if (object == nullptr)
        return nullptr;
    auto& r = registry();
    const std::lock_guard guard (r.lock);
    if (auto it = r.objects.find (object); it != r.objects.end())
        return it->second;
    return peerView (r);   // any other non-null handle is a framework window's view
}

Selector registerSelector (const char* name)
{
    auto& r = registry();
    const std::lock_guard guard (r.lock);
    return selectorOf (r, name);
}

Method instanceMethod (Class cls, Selector selector)
{
    auto& r = registry();
    const std::lock_guard guard (r.lock);
    // Nearest class first, so a method added to a subclass hides the superclass's one.
    for (auto* c = static_cast<ClassRecord*> (cls); c != nullptr; c = c->superclass)
        if (auto it = c->methods.find (selector); it != c->methods.end())
            return it->second.get();
    return nullptr;
}

Imp implementationOf (Method method)
{
    auto& r = registry();
    const std::lock_guard guard (r.lock);
    return method != nullptr ? *static_cast<Imp*> (method) : nullptr;
}

Imp replaceMethod (Class cls, Selector selector, Imp imp, const char* types)
{
    (void) types;   // every method here is "@@:"
    if (cls == nullptr)
        return nullptr;
    auto& r = registry();
    const std::lock_guard guard (r.lock);
    // Only cls's own map is searched: with an inherited method, a new slot is added to cls and
    // null is returned, not the inherited Imp.
    auto& slot = static_cast<ClassRecord*> (cls)->methods[selector];
    if (slot == nullptr)
    {
        slot = std::make_unique<Imp> (imp);
        return nullptr;
    }
    return std::exchange (*slot, imp);
}

void* send (void* object, Selector selector)
{
    // A null object yields a null class, then a null method and a null Imp, so send returns null
    // without a call.
    const auto imp = implementationOf (instanceMethod (classOf (object), selector));
    return imp != nullptr ? imp (object, selector) : nullptr;   // called outside the lock
}

Class defineClass (const char* name, Class superclass)
{
    auto& r = registry();
    const std::lock_guard guard (r.lock);
    return define (r, name, static_cast<ClassRecord*> (superclass));
}

void addMethod (Class cls, Selector selector, Imp imp)
{
    if (cls == nullptr)
        return;
    auto& r = registry();
    const std::lock_guard guard (r.lock);
    auto& slot = static_cast<ClassRecord*> (cls)->methods[selector];
    if (slot == nullptr)
        slot = std::make_unique<Imp> (imp);
    else
        *slot = imp;   // keeps the method's address, as looked-up methods stay valid
}

void bindObject (void* object, Class cls)
{
    auto& r = registry();
    const std::lock_guard guard (r.lock);
    // A null class removes the binding, and the object falls back to the peer view class.
    if (cls == nullptr)
        r.objects.erase (object);
    else
        r.objects[object] = static_cast<ClassRecord*> (cls);
}

Class peerViewClass()
{
    auto& r = registry();
    const std::lock_guard guard (r.lock);
    return peerView (r);
}
} // namespace zorvmac::runtime

#endif
