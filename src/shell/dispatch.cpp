#include "shell/dispatch.h"

#include "listing/listing.h"
#include "shell/shell.h"

void DispatchKey(KeyAction action) {
    switch (action) {
    case KeyAction::EnterDirectory:
        EnterDirectory(SelIndex);
        break;
    case KeyAction::AskForPath:
        ReloadListing(true);
        break;
    case KeyAction::Quit:
        QuitRequested = true;
        break;
    case KeyAction::MoveUp:
        MoveUp();
        break;
    case KeyAction::MoveDown:
        MoveDown();
        break;
    case KeyAction::MoveLeft:
        MoveLeft();
        break;
    case KeyAction::MoveRight:
        MoveRight();
        break;
    case KeyAction::MoveToFirst:
        MoveToFirst();
        break;
    case KeyAction::MoveToLast:
        MoveToLast();
        break;
    case KeyAction::Rename:
    case KeyAction::Copy:
    case KeyAction::Run:
    case KeyAction::Info:
    case KeyAction::ChangeDir:
    case KeyAction::MakeDir:
    case KeyAction::RemoveDir:
    case KeyAction::Type:
    case KeyAction::Delete:
        // The file and directory commands are not part of this build yet: the
        // key is read and nothing happens.
        break;
    case KeyAction::None:
        break;
    }
}
