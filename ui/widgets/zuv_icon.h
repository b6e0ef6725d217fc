#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace zuv {

// The program's one icon set: glyphs of the Material Icons font shipped inside the program, named
// by what they show. Each value is the glyph's code point in the font.
enum class ZuvIcon : char32_t {
    Account = 0xe851,
    Add = 0xe145,
    AddPhoto = 0xe43e,
    Attachment = 0xe226,
    ArrowUp = 0xe5d8,
    Back = 0xe5c4,
    Bank = 0xe84f,
    Block = 0xe14b,
    Box = 0xe1a1,
    BrokenImage = 0xe3ad,
    Calculator = 0xea5f,
    Calendar = 0xe935,
    Camera = 0xe412,
    Cancel = 0xe5c9,
    Cards = 0xe41d,
    Chart = 0xe26b,
    Check = 0xe5ca,
    CheckBox = 0xe834,
    CheckBoxBlank = 0xe835,
    CheckCircle = 0xe86c,
    Checklist = 0xe6b1,
    ChevronLeft = 0xe5cb,
    ChevronRight = 0xe5cc,
    Clear = 0xe14c,
    ClipboardSearch = 0xea9b,
    Close = 0xe5cd,
    Copy = 0xe14d,
    CreditCard = 0xe870,
    Delete = 0xe872,
    Description = 0xe873,
    Display = 0xe30c,
    DocumentScanner = 0xe5fa,
    Download = 0xf090,
    Edit = 0xe3c9,
    Email = 0xe0be,
    Error = 0xe000,
    Exit = 0xe879,
    ExpandLess = 0xe5ce,
    ExpandMore = 0xe5cf,
    Filter = 0xe152,
    FirstPage = 0xe5dc,
    Folder = 0xe2c7,
    FolderOpen = 0xe2c8,
    FolderShared = 0xe2c9,
    Forward = 0xe5c8,
    Groups = 0xf233,
    Help = 0xe887,
    History = 0xe889,
    Home = 0xe88a,
    ImportExport = 0xe0c3,
    Info = 0xe88e,
    Inventory = 0xe179,
    Key = 0xe73c,
    KeyOff = 0xeb84,
    LastPage = 0xe5dd,
    List = 0xe896,
    Lock = 0xe897,
    Logout = 0xe9ba,
    Lorry = 0xe558,
    ManageAccounts = 0xf02e,
    MenuBook = 0xea19,
    Network = 0xeb2f,
    NumberedList = 0xe242,
    OpenInNew = 0xe89e,
    Parcel = 0xe1a1,
    Pause = 0xe034,
    Payments = 0xef63,
    Pdf = 0xe415,
    People = 0xe7fb,
    Person = 0xe7fd,
    PersonSearch = 0xf106,
    Photo = 0xe410,
    Play = 0xe037,
    PointOfSale = 0xf17e,
    Print = 0xe8ad,
    QrCode = 0xf206,
    Receipt = 0xe8b0,
    ReceiptLong = 0xef6e,
    Redo = 0xe15a,
    Refresh = 0xe5d5,
    Remove = 0xe15b,
    Replay = 0xe042,
    Save = 0xe161,
    Scanner = 0xe329,
    Schedule = 0xe8b5,
    Search = 0xe8b6,
    SearchOff = 0xea76,
    Send = 0xe163,
    Settings = 0xe8b8,
    Star = 0xe838,
    Stop = 0xe047,
    SupportAgent = 0xf0e2,
    Swap = 0xe8d4,
    Sync = 0xe627,
    Table = 0xe265,
    Title = 0xe264,
    Tune = 0xe429,
    Undo = 0xe166,
    Upload = 0xf09b,
    Visibility = 0xe8f4,
    VisibilityOff = 0xe8f5,
    Wallet = 0xe850,
    Warehouse = 0xebb8,
    Warning = 0xe002,
    ZoomIn = 0xe8ff,
    ZoomOut = 0xe900,
};

// The icon of a glyph at any size. Without a colour it is drawn in the palette's text colour of the
// moment it is painted (a theme change repaints it right) and greyed when disabled; with one, in
// that colour, still greyed when disabled.
QIcon zuvIcon(ZuvIcon glyph, const QColor& colour = {});

// The family the shipped icon font was registered under, for a label that shows a glyph as text;
// empty when the font could not be loaded (the icons are then blank, and a warning was logged).
QString zuvIconFontFamily();

// The glyph as a one-character text in the icon font.
QString zuvIconText(ZuvIcon glyph);

} // namespace zuv
