#pragma once
// The texts of the foundation library that the user sees, exactly as the
// programs show them: the system's reasons (errno values) in Russian, and
// what stands where a private folder should be.

inline constexpr char16_t TxtReasonNoSpace[] = u"на диске не осталось свободного места";
inline constexpr char16_t TxtReasonQuota[] = u"превышена дисковая квота пользователя";
inline constexpr char16_t TxtReasonFileTooBig[] = u"файл слишком велик";
inline constexpr char16_t TxtReasonReadOnly[] = u"диск доступен только для чтения";
inline constexpr char16_t TxtReasonNoAccess[] = u"нет прав доступа";
inline constexpr char16_t TxtReasonNotPermitted[] = u"действие не разрешено";
inline constexpr char16_t TxtReasonNotFound[] = u"файл или папка не существует";
inline constexpr char16_t TxtReasonNotFolder[] = u"часть пути не является папкой";
inline constexpr char16_t TxtReasonIsFolder[] = u"на месте файла находится папка";
// The file API refuses to open anything but a regular file (a FIFO, a socket,
// a device) with ENXIO.
inline constexpr char16_t TxtReasonNotRegular[] = u"на месте файла находится канал или устройство, а не обычный файл";
inline constexpr char16_t TxtReasonExists[] = u"файл уже существует";
inline constexpr char16_t TxtReasonFolderNotEmpty[] = u"папка не пуста";
inline constexpr char16_t TxtReasonNameTooLong[] = u"слишком длинное имя файла";
inline constexpr char16_t TxtReasonLinkLoop[] = u"слишком много символических ссылок";
inline constexpr char16_t TxtReasonBusy[] = u"файл или папка заняты";
inline constexpr char16_t TxtReasonOtherDisk[] = u"файл находится на другом диске";
inline constexpr char16_t TxtReasonTooManyFiles[] = u"открыто слишком много файлов";
inline constexpr char16_t TxtReasonNoMemory[] = u"недостаточно памяти";
inline constexpr char16_t TxtReasonInputOutput[] = u"ошибка чтения или записи на диске";
// %1: the errno value.
inline constexpr char16_t TxtReasonUnknown[] = u"системная ошибка (код %1)";

// A private folder that cannot be used (after "Причина: "): what is there.
inline constexpr char16_t TxtFolderIsLink[] = u"на ее месте находится символическая ссылка";
inline constexpr char16_t TxtFolderForeign[] = u"папка принадлежит другому пользователю";
inline constexpr char16_t TxtFolderIsFile[] = u"на месте папки лежит файл";
inline constexpr char16_t TxtFolderIsFifo[] = u"на месте папки находится канал (FIFO)";
inline constexpr char16_t TxtFolderIsSocket[] = u"на месте папки находится сокет";
inline constexpr char16_t TxtFolderIsDevice[] = u"на месте папки находится устройство";
inline constexpr char16_t TxtFolderNotFolder[] = u"на ее месте находится не папка";
