#pragma once

// The few object-runtime calls the kit needs to change a method of a native
// view class: class of an object, selector registration, instance-method lookup
// through the superclasses and method replacement.
//
// On Apple systems these are the real runtime's calls. Elsewhere there is no
// such runtime, so ObjcRuntimeRegistry.cpp keeps a small in-process registry of
// view classes and their methods with the same rules; a framework window's
// native handle is an instance of one view class there ("ZorvPeerView", which
// inherits "inputContext" from its base "ZorvView"). Code written against this
// interface behaves the same on both.
namespace zorvmac::runtime
{
using Class = void*;
using Selector = const void*;
using Method = void*;

// An implementation of a method that takes no arguments and returns an object
// (type encoding "@@:").
using Imp = void* (*) (void* self, Selector selector);

Class classOf (void* object);
Selector registerSelector (const char* name);              // same name, same selector
Method instanceMethod (Class cls, Selector selector);       // searches the superclasses; null if none
Imp implementationOf (Method method);

// Sets cls's own implementation of selector. Returns the implementation it
// replaced when cls itself had one; when the method was inherited or missing,
// adds it to cls and returns null.
Imp replaceMethod (Class cls, Selector selector, Imp imp, const char* types);

// Sends a no-argument message to object, as the platform would: looks the
// method up on the object's class and calls it; null when there is none.
void* send (void* object, Selector selector);

#if ! defined (__APPLE__)
// Registry-only calls, for building class hierarchies and binding objects.
Class defineClass (const char* name, Class superclass);    // returns the existing class of that name
void addMethod (Class cls, Selector selector, Imp imp);
void bindObject (void* object, Class cls);                 // cls null: unbind
Class peerViewClass();
#endif
} // namespace zorvmac::runtime
