#pragma once
// TApplication: the application singleton of the library, and the factory
// that makes it. The units of the platform layers install the factory at
// start-up; GetApplication makes the singleton on first use and initialises it.

#include "kdEventList.h"

#include <QString>

using TNotifyEvent = TMethod<void(TRefObject* sender)>;

class TApplication : public TPostEventList {
public:
    KD_CLASS(TApplication)
    // Asserts that no application exists yet and becomes the singleton.
    TApplication();

    virtual void Finalize() = 0;
    virtual bool Terminated() = 0;
    virtual QString GetTitle() = 0;
    virtual void SetTitle(const QString& title) = 0;
    virtual void Initialize() = 0;
    virtual void Run() = 0;
    virtual void Terminate() = 0;
    virtual void AddBusyObject(TRefObject* object) = 0;
    virtual void RemoveBusyObject(TRefObject* object) = 0;

    // The one object the application owns; freed with it.
    void SetOwnedObject(RefPtr<TRefObject> object) { FOwnedObject = std::move(object); }
    TRefObject* OwnedObject() const { return FOwnedObject.get(); }

protected:
    void Dispose() override;

private:
    RefPtr<TRefObject> FOwnedObject;
};

// The factory makes the singleton (its constructor registers it).
using TCreateAppProc = void (*)();
TCreateAppProc AppFactory();
void SetAppFactory(TCreateAppProc factory);

// The singleton: made through the factory when missing, then initialised.
TApplication* GetApplication();
// The singleton if there is one; makes nothing.
TApplication* CurrentApplication();
// Drops the singleton's own reference (the start-up's finalisation).
void FreeApplication();
