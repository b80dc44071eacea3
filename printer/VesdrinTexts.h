#pragma once
// Texts of the table printer, and the names of the print hand-off it shares
// with Corvello (the folder, the job and reply files, their sections and keys).

// Shown while the job runs.
inline constexpr char16_t TxtWaitPrinting[] = u"Идет печать. Это может занять некоторое время. Подождите...";
// Results.
inline constexpr char16_t TxtPrintDone[] = u"Печать успешно выполнена";
inline constexpr char16_t TxtPrintImpossible[] = u"Печать не может быть выполнена";
inline constexpr char16_t TxtPrintNotDone[] = u"Печать не выполнена";
// Under the success when the pages went to a file, not to a printer.
inline constexpr char16_t TxtPrintedToFile[] = u"Страницы сохранены в файл: ";
// The result dialog.
inline constexpr char16_t TxtInformation[] = u"Информация";
inline constexpr char16_t TxtOk[] = u"Ok";
// Page footer, followed by the page number.
inline constexpr char16_t TxtPage[] = u"Страница ";
// A cell whose stored bytes cannot be read (the grid shows the same word).
inline constexpr char16_t TxtCellError[] = u"Ошибка";

// A file of the hand-off that is not a regular file of this user is never
// read or written; the error box says which and why (%1: the path).
inline constexpr char16_t TxtFileIsLink[] = u"Файл \"%1\" является символической ссылкой и не будет использован.";
inline constexpr char16_t TxtFileForeign[] = u"Файл \"%1\" принадлежит другому пользователю и не будет использован.";
inline constexpr char16_t TxtFileNotRegular[] = u"\"%1\" не является обычным файлом и не будет использован.";
inline constexpr char16_t TxtFileNoAccess[] = u"Нет доступа к файлу \"%1\".";

// The hand-off, below the user's private temporary folder.
inline constexpr char16_t PrintFolderName[] = u"Corvello/Printing";
inline constexpr char16_t PrintJobFileName[] = u"path_printing";
inline constexpr char16_t PrintReplyFileName[] = u"success";

inline constexpr char16_t JobSection[] = u"Printing";
inline constexpr char16_t KeyTablePath[] = u"Name_PrintingPath";
inline constexpr char16_t KeyCaption[] = u"Caption";
inline constexpr char16_t KeyColumnCaptions[] = u"NameCols";
inline constexpr char16_t KeyGridWidth[] = u"GridWidth";
inline constexpr char16_t KeyDateColumn[] = u"GridDataCol";
inline constexpr char16_t KeyColumnCount[] = u"ColCount";
inline constexpr char16_t KeyFirstDate[] = u"DataS";
inline constexpr char16_t KeyLastDate[] = u"DataDo";
inline constexpr char16_t KeyRowNumbers[] = u"NumberPresentRow";
inline constexpr char16_t KeyColumnWidths[] = u"ColWidths";

inline constexpr char16_t ReplySection[] = u"Success";
inline constexpr char16_t KeySuccess[] = u"Success";
