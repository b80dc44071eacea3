#pragma once
// User-facing texts of the log-in form and the name-and-password dialog,
// exactly as the program shows them (spelling included; the messages name
// the program "Tolvaria").

namespace UserTexts {

// Captions of the log-in form by mode, and its buttons.
inline constexpr const char16_t* LogInCaption = u"Выберите пользователя";
inline constexpr const char16_t* BasesCaption = u"Базы пользователей";
inline constexpr const char16_t* OkCaption = u"Принять";
inline constexpr const char16_t* CancelCaption = u"Отмена";
inline constexpr const char16_t* AddCaption = u"Новый";
inline constexpr const char16_t* AddBaseCaption = u"Добавить";
inline constexpr const char16_t* RenameCaption = u"Переименовать";
inline constexpr const char16_t* DeleteCaption = u"Удалить";
// The labels over the user box and the password edit.
inline constexpr const char16_t* UserLabel = u"Пользователь";
inline constexpr const char16_t* PasswordLabel = u"Пароль";

// The user box with no user yet, and the name the first administrator gets
// when that text is left as it is.
inline constexpr const char16_t* TypeNewUserName = u"Введите имя нового пользователя";
inline constexpr const char16_t* NewUserName = u"Новый пользователь";

// Where the databases are.
inline constexpr const char16_t* ConfiguredBasesAt = u"Базы программы по указанному пути";
inline constexpr const char16_t* NotFound = u"не найдены.";
inline constexpr const char16_t* BasesDamaged = u"Базы программы повреждены!";
inline constexpr const char16_t* WillOpenBases = u"Tolvaria откроет базы,";
inline constexpr const char16_t* InDefaultFolder = u"которые находятся в папке по умолчанию.";
inline constexpr const char16_t* AfterLogInSetPath = u"После входа в программу укажите путь";
inline constexpr const char16_t* ToYourBases = u"к Вашим базам данных";

// Databases of the previous version.
inline constexpr const char16_t* OldBasesFound = u"Обнаружены базы предыдущей версии Tolvaria.";
inline constexpr const char16_t* ContinueWithOldBases = u"Продолжить работу с этими базами?";
inline constexpr const char16_t* DeleteProgramBases = u"Удалить базы программы ";
inline constexpr const char16_t* OldProgramName = u"Tolvaria";

// The base list.
inline constexpr const char16_t* DefaultBaseNameSet = u"Наименование баз установлено по-умолчанию ";
inline constexpr const char16_t* DefaultBaseName = u"Base1";

// Users and passwords.
inline constexpr const char16_t* UsersDamaged = u"База пользователей повреждена!";
inline constexpr const char16_t* FixAfterOpening = u"Внесите исправления после открытия программы.";
// Another copy of the program works on the same bases.
inline constexpr const char16_t* BasesInUse1 = u"Базы программы в папке";
inline constexpr const char16_t* BasesInUse2 = u"уже открыты другой копией программы.";
inline constexpr const char16_t* UsersUnreadable = u"База пользователей не может быть прочитана!";
inline constexpr const char16_t* FileWord = u"Файл ";
inline constexpr const char16_t* ReadUsersKept = u"Учетные записи, которые удалось прочитать, сохранены.";
inline constexpr const char16_t* WrongPassword = u"Неправильный пароль";
// A user row without its password digest.
inline constexpr const char16_t* UserRecordDamaged1 = u"Запись пользователя ";
inline constexpr const char16_t* UserRecordDamaged2 = u" в базе пользователей повреждена: в ней нет пароля.";
inline constexpr const char16_t* UserRecordAskAdmin =
    u"Администратор может удалить эту запись и добавить пользователя заново.";
// A first start with a blank name.
inline constexpr const char16_t* BlankNameRefused = u"Пустое имя не принимается";
inline constexpr const char16_t* AdministratorType = u"1";
// A typed user name that would look like another in every list.
inline constexpr const char16_t* UserNameInvisibleChars =
    u"Имя пользователя не может содержать невидимые или управляющие символы (пробел нулевой ширины, "
    u"знаки направления текста, мягкий перенос, табуляцию и т. п.): в списках такое имя не отличить от другого";

// The user-bases window.
inline constexpr const char16_t* ActiveBaseNotDeleted = u"Базу активного пользователя удалять нельзя";
inline constexpr const char16_t* BaseDeleteWarning = u"Внимание! Восстановление базы будет невозможно!";
inline constexpr const char16_t* ContinueDeleting = u"Продолжить удаление?";
inline constexpr const char16_t* SaveChanges = u"Сохранить изменения?";
// A rename that would put a base folder onto one that is already there is
// refused before anything is changed.
inline constexpr const char16_t* BaseFolderExists = u"Папка с именем ";
inline constexpr const char16_t* AlreadyExistsInBases = u" уже существует в папке баз.";
inline constexpr const char16_t* ChangesNotSaved = u"Изменения не сохранены.";
// A folder operation of the user-bases window that failed half-way.
inline constexpr const char16_t* BaseFolderNotDeleted = u"Не удалось удалить папку ";
inline constexpr const char16_t* BaseFolderNotMoved = u"Не удалось переименовать папку ";
inline constexpr const char16_t* DataKeptIn = u"Данные базы остались в папке ";

// The name-and-password dialog.
inline constexpr const char16_t* KindNameCaption = u"Введите название вида расхода";
inline constexpr const char16_t* PasswordCaption = u"Введите пароль";
inline constexpr const char16_t* DefaultKindName = u"Имя";
inline constexpr const char16_t* NameNotUnique = u"Название не уникально";
inline constexpr const char16_t* OldPasswordLabel = u"Введите старый пароль";
inline constexpr const char16_t* NewPasswordLabel = u"Введите новый пароль";
inline constexpr const char16_t* ConfirmPasswordLabel = u"Подтвердите новый пароль";
inline constexpr const char16_t* PasswordIncorrect = u"Неверный пароль";
inline constexpr const char16_t* ConfirmationFailed = u"Ошибка подтверждения пароля";

} // namespace UserTexts
