#pragma once
// CommandMatrix: which commands of the main window a page offers, shown and
// usable, by page, bases tab, the edit mode of "Исправить запись" and the
// user's rights. A plain decision over numbers; TGeneralClass applies it to
// the tool-bar buttons and the menus.
//
// The rules:
//  - "Администрирование" is always shown and usable by administrators only.
//  - Table pages (expenses, incomes, debts, plans): the Actions and Sort menus;
//    "Исправить запись" and "Удалить строку" (not while a kind entry is being
//    edited, Tag 1); the kind, user and transfer buttons hidden; filter,
//    print and export usable.
//    While the debts page shows a repayment table as the current view, the
//    Administration and Sort menus are hidden: they do not act on repayments.
//  - Analysis: no tool bar, no Actions or Sort menu; export of the result.
//  - Bases page: the Actions menu, no filter, print or export, no transfer
//    button; the Sort menu on tabs 2 and 3 only (the kind tabs show no table
//    it could sort); by tab: 0 expense kinds with the three kind buttons
//    (not usable while an entry is being confirmed, Tag 2); 1 income kinds
//    and 2 purses with "Исправить запись" and "Удалить строку" only; 3 users
//    with "Исправить запись", "Удалить строку", "Базы пользователей" and
//    "Сменить пароль" (editing and the password for an administrator, or on
//    the logged-in user's own row).
// Every button has the Actions menu item that does the same, with its state.

struct TCommandState {
    bool Visible = false;
    bool Enabled = false;
    friend bool operator==(const TCommandState&, const TCommandState&) = default;
};

struct TPageCommands {
    bool ToolBar = true;
    TCommandState OperationMenu;
    TCommandState AdministrationMenu;
    TCommandState SortMenu;
    TCommandState Pravka;
    TCommandState Delete;
    TCommandState AddVid;
    TCommandState DelVid;
    TCommandState RenameVid;
    TCommandState BaseUser;
    TCommandState Parol;
    TCommandState TransferMoney;
    TCommandState Filter;
    TCommandState Print;
    TCommandState Export;
};

struct TCommandContext {
    int Page = 0;           // main notebook page
    int BaseTab = 0;        // TabBase on the bases page
    int PravkaTag = 0;      // 0 normal, 1 a kind entry to edit, 2 an entry being confirmed
    bool Administrator = false;
    bool OwnUserRow = false;  // the users grid's current row is the logged-in user's
    bool RepaymentsCurrent = false;  // the current view is a debt's repayment table
};

TPageCommands CommandsForPage(const TCommandContext& context);
