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

// Why a print failed, under the result (%1: the file or folder, %2: the
// reason).
inline constexpr char16_t TxtFolderUnusable[] =
    u"Папка задания на печать \"%1\" не может быть использована. Причина: %2.";
// The reasons a folder cannot be used are the library's (FolderFailureReason).
inline constexpr char16_t TxtJobMissing[] = u"Нет задания на печать: файл \"%1\" не найден.";
inline constexpr char16_t TxtJobUnreadable[] = u"Файл задания на печать \"%1\" не может быть прочитан. Причина: %2.";
inline constexpr char16_t TxtJobDamaged[] = u"Файл задания на печать \"%1\" поврежден.";
inline constexpr char16_t TxtJobNoTable[] = u"В задании на печать \"%1\" не указан файл таблицы.";
inline constexpr char16_t TxtJobNoColumns[] = u"В задании на печать \"%1\" нет описания столбцов таблицы.";
inline constexpr char16_t TxtTableMissing[] = u"Файл таблицы \"%1\" не найден.";
inline constexpr char16_t TxtTableUnreadable[] = u"Файл таблицы \"%1\" не может быть прочитан. Причина: %2.";
inline constexpr char16_t TxtTableDamaged[] = u"Файл таблицы \"%1\" поврежден.";
// A reason the system gave no code for.
inline constexpr char16_t TxtReasonUnknownRead[] = u"ошибка чтения";

// Printer errors (%1: the printer or the PDF file, %2: the reason).
inline constexpr char16_t TxtDocNotStarted[] = u"Не удалось начать печать на \"%1\". Причина: %2.";
inline constexpr char16_t TxtDocRefused[] = u"Принтер \"%1\" не принял документ.";
inline constexpr char16_t TxtPageRefused[] = u"Принтер \"%1\" не принял новую страницу.";
inline constexpr char16_t TxtDocNotFinished[] = u"Не удалось завершить печать на \"%1\".";
inline constexpr char16_t TxtDocNotFinishedWhy[] = u"Не удалось завершить печать на \"%1\". Причина: %2.";
inline constexpr char16_t TxtNoPrinterNoFolder[] = u"Нет ни принтера, ни папки для файла с напечатанными страницами.";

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
