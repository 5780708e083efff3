#include "shell/dispatch.h"

#include "commands/commands.h"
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
        RenameCommand(SelIndex);
        break;
    case KeyAction::Copy:
        CopyCommand(SelIndex);
        break;
    case KeyAction::Type:
        TypeCommand(SelIndex);
        break;
    case KeyAction::Delete:
        DeleteCommand(SelIndex);
        break;
    case KeyAction::Run:
    case KeyAction::Info:
    case KeyAction::ChangeDir:
    case KeyAction::MakeDir:
    case KeyAction::RemoveDir:
        // The directory and program commands are not part of this build yet:
        // the key is read and nothing happens.
        break;
    case KeyAction::None:
        break;
    }
}
