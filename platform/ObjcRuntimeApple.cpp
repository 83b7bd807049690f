/*
 * Maps the opaque Class, Selector, Method and Imp handles onto the Objective-C runtime, casting
 * each to the runtime's own type. Every wrapper except registerSelector and replaceMethod answers
 * a null handle with null without reaching the runtime.
 */
#if defined (__APPLE__)

#include "platform/ObjcRuntime.h"

#include <objc/message.h>
#include <objc/runtime.h>

namespace zorvmac::runtime
{
Class classOf (void* object)
{
    return object != nullptr ? (Class) object_getClass ((id) object) : nullptr;
}

Selector registerSelector (const char* name)
{
    return (Selector) sel_registerName (name);
}

Method instanceMethod (Class cls, Selector selector)
{
    return cls != nullptr ? (Method) class_getInstanceMethod ((::Class) cls, (SEL) selector) : nullptr;
}

Imp implementationOf (Method method)
{
    return method != nullptr ? (Imp) method_getImplementation ((::Method) method) : nullptr;
}

Imp replaceMethod (Class cls, Selector selector, Imp imp, const char* types)
{
    return (Imp) class_replaceMethod ((::Class) cls, (SEL) selector, (IMP) imp, types);
}

void* send (void* object, Selector selector)
{
    if (object == nullptr)
        return nullptr;
    // objc_msgSend must be cast to the exact signature before the call: here a method that takes
    // only the receiver and selector and returns a pointer.
    return ((void* (*) (id, SEL)) objc_msgSend) ((id) object, (SEL) selector);
}
} // namespace zorvmac::runtime

#endif
