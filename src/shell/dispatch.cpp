/*
 * Turns an action value into one direct call through a single switch. Commands on an entry get
 * SelIndex as it stands when the action is carried out, while moves and directory-wide commands
 * take no argument.
 */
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
        // The same call that StartUp makes for its first listing.
        ReloadListing(true);
        break;
    case KeyAction::Quit:
        // Only the shared flag is raised and control returns normally, so CommandLoop ends by its
        // own test and RunProgram still clears the screen.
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
        RunCommand(SelIndex);
        break;
    case KeyAction::Info:
        InfoCommand();
        break;
    case KeyAction::ChangeDir:
        ChangeDirCommand();
        break;
    case KeyAction::MakeDir:
        MakeDirCommand();
        break;
    case KeyAction::RemoveDir:
        RemoveDirCommand(SelIndex);
        break;
    // Nothing is called, so selection and listing stay as they are.
    case KeyAction::None:
        break;
    }
}
