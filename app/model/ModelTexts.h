#pragma once
// User-facing texts of the bookkeeping model, exactly as the program shows
// them (spelling included). Keep every Russian text of app/model here.

namespace ModelTexts {

// Amounts and formulas.
inline constexpr const char16_t* NumberTooLarge = u"Вы ввели слишком большое число!";
inline constexpr const char16_t* BadFormula = u"Неправильная формула";

// Base names typed into the bases grid of the log-in form.
inline constexpr const char16_t* BaseNameEmpty = u"Имя базы не может быть пустым";
inline constexpr const char16_t* BaseNameNotUnique = u"Имя не уникально";
// The characters the restore's name box refuses; the same list is refused here.
inline constexpr const char16_t* BaseNameBadChars = u"Недопустимые символы >,<,*,?,/,|,\\,:,\"";
// Refusals that keep a base name from becoming a path outside its folder or
// over a shared file.
inline constexpr const char16_t* BaseNameDots = u"Недопустимое имя базы";
inline constexpr const char16_t* BaseNameControlChars = u"Имя базы не может содержать управляющие символы";
inline constexpr const char16_t* BaseNameOuterBlanks = u"Имя базы не может начинаться или заканчиваться пробелом";
inline constexpr const char16_t* BaseNameReserved = u"Имя базы совпадает с именем служебного файла";
inline constexpr const char16_t* BaseNameTooLong = u"Слишком длинное имя базы";
// A name that would look like another in every list.
inline constexpr const char16_t* BaseNameInvisibleChars =
    u"Имя базы не может содержать невидимые символы (пробел нулевой ширины, знаки направления текста, "
    u"мягкий перенос и т. п.): в списках такое имя не отличить от другого";
inline constexpr const char16_t* BaseNameLeadingDot =
    u"Имя базы не может начинаться с точки: так называются скрытые и служебные папки";

// Values of the debts table.
inline constexpr const char16_t* DebtLent = u"дано в долг";
inline constexpr const char16_t* DebtBorrowed = u"взято в долг";
inline constexpr const char16_t* DebtShown = u"отображать";
inline constexpr const char16_t* DebtNotShown = u"не отображать";
// The kind grid's header when no kind is left.
inline constexpr const char16_t* KindHeaderEmpty = u"Имя";

// Tables named in the purse questions (genitive).
inline constexpr const char16_t* TableNameRashod = u"расходов";
inline constexpr const char16_t* TableNameDohod = u"доходов";
inline constexpr const char16_t* TableNameDolg = u"долгов";
inline constexpr const char16_t* TableNamePlan = u"планов-расходов";
inline constexpr const char16_t* TableNamePlanDohod = u"планов-доходов";
inline constexpr const char16_t* TableNameVozvrat = u"возврата долга";
inline constexpr const char16_t* TableNameTransfer = u"переноса денег";

// Row upkeep.
inline constexpr const char16_t* ConfirmDeleteRow = u"Вы действительно хотите удалить строку?";
inline constexpr const char16_t* NoAdminRights = u"У Вас отсутствуют права администратора!";
inline constexpr const char16_t* ConfirmDeleteUser = u"Вы действительно хотите удалить пользователя?";
inline constexpr const char16_t* ActiveUserNotDeleted = u"Активного пользователя удалять нельзя";
inline constexpr const char16_t* ConfirmDeleteCell = u"Вы действительно хотите удалить ячейку?";

// Totals and purses.
inline constexpr const char16_t* PurseTotalLabel = u"Общая сумма в кошельке : ";
inline constexpr const char16_t* NoFilter = u"Фильтр отсутствует";
inline constexpr const char16_t* TransferPursesDeleted = u"Кошельки, указанные в данной операции удалены.";
inline constexpr const char16_t* TransferNotBooked = u"Пересчет в кошельках по данной операции не будет произведен.";
inline constexpr const char16_t* PurseWord = u"Кошелек";
inline constexpr const char16_t* PurseWasDeleted = u"был удален.";
inline constexpr const char16_t* RevertTransferIntro = u"В таблице переноса денег есть перенос ";
inline constexpr const char16_t* RevertFromPurse = u"из кошелька";
inline constexpr const char16_t* RevertToPurse = u"в кошелек";
inline constexpr const char16_t* RevertAmount = u"на сумму ";
inline constexpr const char16_t* BothPursesDeleted = u"Оба кошелька были удалены.";
inline constexpr const char16_t* FixPursesByHand1 = u"Возможно будет необходимо исправить суммы ";
inline constexpr const char16_t* FixPursesByHand2 = u"в кошельках вручную.";
inline constexpr const char16_t* TransferNotBooked1 = u"Пересчет в кошельках по данной операции";
inline constexpr const char16_t* TransferNotBooked2 = u"не будет произведен.";
// A transfer whose rates or amount cannot be booked (a zero target rate
// would divide by zero).
inline constexpr const char16_t* TransferBadRate = u"Курс или сумма в данной операции указаны неверно.";

// Purse questions when a purse is entered.
inline constexpr const char16_t* InTable = u"В таблице ";
inline constexpr const char16_t* ByPurse = u" по кошельку ";
inline constexpr const char16_t* RecordsForSum = u"найдены записи на сумму ";
inline constexpr const char16_t* RecordsFound = u"найдены записи.";
inline constexpr const char16_t* RecalcPurse = u"Пересчитать сумму в кошельке";
inline constexpr const char16_t* WithThisSum = u"с учетом этой суммы?";
inline constexpr const char16_t* WithTheseRecords = u"с учетом этих записей?";

// Sorting: an assertion text of the table sorter.
inline constexpr const char16_t* UnknownCompareMethod = u"Метод сравнения не известен!!!";

// Cells.
inline constexpr const char16_t* CellDamaged = u"ячейка повреждена";
inline constexpr const char16_t* CellError = u"Ошибка";
inline constexpr const char16_t* UserTypeAdmin = u"Администратор";
inline constexpr const char16_t* UserTypeOrdinary = u"Обычный пользователь";
inline constexpr const char16_t* OperationKindRashod = u"расход";
inline constexpr const char16_t* OperationKindDohod = u"доход";
inline constexpr const char16_t* BaseNameCaption = u"Имя базы";
inline constexpr const char16_t* DatePickerHint = u"Alt+Down - открытие ComboBox";

// Row-action buttons, long and short captions.
inline constexpr const char16_t* PravkaCaption = u"Исправить запись";
inline constexpr const char16_t* PravkaAccept = u"Принять";
inline constexpr const char16_t* DeleteRowCaption = u"Удалить строку";
inline constexpr const char16_t* AddVidCaption = u"Добавить вид расхода";
inline constexpr const char16_t* DelVidCaption = u"Удалить вид расхода";
inline constexpr const char16_t* RenameVidCaption = u"Переименовать столбец";
inline constexpr const char16_t* PravkaShort = u"Исправить";
inline constexpr const char16_t* DeleteShort = u"Удалить";
inline constexpr const char16_t* AddVidShort = u"Новый вид";
inline constexpr const char16_t* DelVidShort = u"Удалить вид";
inline constexpr const char16_t* RenameVidShort = u"Переименовать";

// Group captions of the lower panel.
inline constexpr const char16_t* ItogiCaption = u"Итоги по расходам";
inline constexpr const char16_t* SearchCaption = u"Поиск";
inline constexpr const char16_t* FilterCaption = u"Фильтр";
inline constexpr const char16_t* FilterItogiCaption = u"Итоги по фильтру";


// Loading and saving the tables.
inline constexpr const char16_t* BaseWord = u"База ";
inline constexpr const char16_t* BaseKindsWord = u"База названий ";
inline constexpr const char16_t* DamagedSuffix = u" повреждена!";
inline constexpr const char16_t* RestoreBackup = u"Восстановите резервную копию!";
inline constexpr const char16_t* KindRestoredByDefault = u"Будет восстановлена по умолчанию";
inline constexpr const char16_t* PurseBaseDamaged = u"База кошельков повреждена!";
inline constexpr const char16_t* PurseSetByDefault = u"Значение кошелька будет установлено по-умолчанию";
inline constexpr const char16_t* PurseBaseTitle = u"База кошельков";
inline constexpr const char16_t* TransferBaseDamaged = u"База названий переноса денег из кошелька в кошелек повреждена!";
inline constexpr const char16_t* TransferBaseTitle = u"База названий переноса денег из кошелька в кошелек";
inline constexpr const char16_t* DefaultPurse = u"рубль";
inline constexpr const char16_t* UserAdministrator = u"Администратор";
inline constexpr const char16_t* UserOrdinary = u"Обычный пользователь";
inline constexpr const char16_t* IncomeKindsHeader = u"Виды доходов";
// A file that could not be read is kept as it is.
inline constexpr const char16_t* UnreadableSuffix = u" не может быть прочитана!";
inline constexpr const char16_t* FileNotOverwritten = u"Файл не будет перезаписан до следующего запуска программы.";
// Why a table file was not read whole where no other reason is known.
inline constexpr const char16_t* TableFileDamaged = u"файл поврежден";
// A base whose folder cannot be read: told once for all its tables.
inline constexpr const char16_t* FolderWord = u"Папка ";
inline constexpr const char16_t* BaseFilesNotOverwritten =
    u"Файлы базы не будут перезаписаны до следующего запуска программы.";
inline constexpr const char16_t* DamagedFileKeptAs = u"Поврежденный файл сохранен под именем ";
inline constexpr const char16_t* DamagedFileNotOverwritten = u"Поврежденный файл не будет перезаписан.";
inline constexpr const char16_t* SaveFailed = u"Не удалось сохранить файл ";
inline constexpr const char16_t* FileKeptAsWas = u"Прежний файл сохранен без изменений.";
// Rows with fields that cannot be read stay as they are.
inline constexpr const char16_t* HoldsDamagedRows = u" содержит поврежденные записи: ";
inline constexpr const char16_t* DamagedRowsKept =
    u"Они сохраняются без изменений, нечитаемые ячейки показаны как \"Ошибка\".";
inline constexpr const char16_t* UsersBaseTitle = u"База пользователей";
// Several saves failed at once: one box names them.
inline constexpr const char16_t* SaveFailedFiles = u"Не удалось сохранить файлы:";
inline constexpr const char16_t* FilesKeptAsWere = u"Прежние файлы сохранены без изменений.";
// The end of a shortened list of files: "... и ещё " + count + the word for it.
inline constexpr const char16_t* AndMoreFiles = u"... и ещё ";
inline constexpr const char16_t* FileWordForms[3] = {u" файл", u" файла", u" файлов"};

// Where the databases live.
inline constexpr const char16_t* BasesWillLiveIn = u"Ваши базы будут храниться в папке";
inline constexpr const char16_t* DoYouConfirm = u"Подтверждаете?";
inline constexpr const char16_t* InChosenFolder = u"В выбранной папке ";
inline constexpr const char16_t* BasesAlreadyThere = u"уже существуют базы программы.";
inline constexpr const char16_t* ReplaceWithCurrent = u"Заменить на текущие базы?";
inline constexpr const char16_t* OpenBasesIn = u"Открыть базы, которые хранятся в папке";
inline constexpr const char16_t* BasesMovedFrom = u"Базы программы перенесены из папки";
inline constexpr const char16_t* ToFolder = u"в папку ";
inline constexpr const char16_t* DeleteFolder = u"Удалить папку ";
// A move that could not be finished changes nothing.
inline constexpr const char16_t* MoveFailed = u"Не удалось перенести базы программы в папку ";
inline constexpr const char16_t* BasesStayIn = u"Базы остались в папке ";
// The chosen folder is another copy's data folder.
inline constexpr const char16_t* FolderUsedBy1 = u"Папку ";
inline constexpr const char16_t* FolderUsedBy2 = u" использует другая копия программы.";
inline constexpr const char16_t* MoveIntoItself = u"Нельзя перенести базы в папку, которая находится внутри папки баз.";

// Debts and repayments.
inline constexpr const char16_t* RepaymentCaption = u"  Возврат долга";
inline constexpr const char16_t* RepaymentCaptionLead = u"  Возврат долга: ";
inline constexpr const char16_t* RepaymentCaptionSep = u" | ";
// A renumbering that stopped half-way: every file is still there under one name.
inline constexpr const char16_t* RenameFailed = u"Не удалось переименовать файл ";
inline constexpr const char16_t* RenumberStopped = u"Остальные файлы возврата долга не переименованы; все возвраты будут записаны при сохранении.";
inline constexpr const char16_t* FolderNotCreated = u"Не удалось создать папку ";


// A user's rows moved to another base, a user renamed.
inline constexpr const char16_t* MoveUserRecordsQuestion = u"Перенести записи пользователя ";
inline constexpr const char16_t* FromBase = u"из базы ";
inline constexpr const char16_t* ToBase = u" в базу ";
inline constexpr const char16_t* NoPurseInNewBase = u"В новой базе пользователя нет кошелька ";
inline constexpr const char16_t* AddQuestion = u"Добавить?";
inline constexpr const char16_t* CaptionUser = u"      Пользователь: ";
// A move that could not be finished leaves every row in one base.
inline constexpr const char16_t* MoveRowsFailed = u"Не удалось перенести записи таблицы ";
inline constexpr const char16_t* RowsStayInOldBase = u"Записи остались в прежней базе без изменений.";
inline constexpr const char16_t* RowsInBothBases = u"Записи сохранены в обеих базах: удалите лишние из прежней базы.";

// Filter and search.
inline constexpr const char16_t* FilterFormCaption = u"Фильтровать...";
inline constexpr const char16_t* PresetNone = u"Нет";
inline constexpr const char16_t* PresetToday = u"Сегодня";
inline constexpr const char16_t* PresetWeek = u"Текущая неделя";
inline constexpr const char16_t* PresetLast7 = u"Последние 7 дней";
inline constexpr const char16_t* PresetMonth = u"Текущий месяц";
inline constexpr const char16_t* PresetLast30 = u"Последние 30 дней";
inline constexpr const char16_t* PresetLast30Short = u"30 дней";
inline constexpr const char16_t* PresetCustom = u"Настраиваемый";
inline constexpr const char16_t* FilterCaptionSeparator = u"  Фильтр : ";
inline constexpr const char16_t* FilterByDate = u"По дате";
inline constexpr const char16_t* FilterBySum = u"По сумме";
inline constexpr const char16_t* FilterOther = u"Прочее";
inline constexpr const char16_t* FilterDateFrom = u"Начальная дата";
inline constexpr const char16_t* FilterDateTo = u"Конечная дата";
inline constexpr const char16_t* FilterSumFrom = u"Начальная сумма";
inline constexpr const char16_t* FilterSumTo = u"Конечная сумма";
inline constexpr const char16_t* FilterExpenseKind = u"Вид расхода";
inline constexpr const char16_t* FilterIncomeKind = u"Вид дохода";
inline constexpr const char16_t* FilterExpenseName = u"Название расхода";
inline constexpr const char16_t* FilterCategory = u"Категория";
inline constexpr const char16_t* FilterDebtor = u"Дебетор/Кредитор";
inline constexpr const char16_t* FilterPurse = u"Кошелек";
inline constexpr const char16_t* FilterUser = u"Пользователь";
inline constexpr const char16_t* FilterOk = u"Принять";
inline constexpr const char16_t* FilterCancel = u"Отмена";
inline constexpr const char16_t* SearchForward = u"Искать вперед";
inline constexpr const char16_t* SearchBack = u"Искать назад";
inline constexpr const char16_t* SearchForwardShort = u"Вперед";
inline constexpr const char16_t* SearchBackShort = u"Назад";
inline constexpr const char16_t* SearchWhole = u"слово целиком";
inline constexpr const char16_t* SearchCase = u"с учетом регистра";
inline constexpr const char16_t* SearchWholeShort = u"целиком";
inline constexpr const char16_t* SearchCaseShort = u"регистр";
inline constexpr const char16_t* SearchNoHits = u"Совпадений нет";
// Both result prefixes begin with the Latin capital C, as the program always wrote them;
// the width is measured on the Cyrillic text.
inline constexpr const char16_t* SearchHitsLong = u"Cовпадений по запросу: ";
inline constexpr const char16_t* SearchHitsShort = u"Cовпадений: ";
inline constexpr const char16_t* SearchHitsMeasure = u"Совпадений по запросу: ";
inline constexpr const char16_t* MenuActions = u"Действия";
inline constexpr const char16_t* MenuEditRecord = u"Исправить запись";
inline constexpr const char16_t* MenuDelete = u"Удалить";

// Backup and restore of a base.
inline constexpr const char16_t* BackupTitle = u"Резервное копирование данных базы ";
inline constexpr const char16_t* ArchiveExists = u"Архив с таким именем уже существует";
inline constexpr const char16_t* ReplaceQuestion = u"Заменить?";
inline constexpr const char16_t* RestoreTitle = u"Восстановить архивную копию";
inline constexpr const char16_t* ArchiveMissing = u"Указанного файла с архивом не существует";
inline constexpr const char16_t* ReplaceCurrentBaseQuestion = u"Заменить текущую базу архивной?";
inline constexpr const char16_t* CurrentBaseWillGo = u"Текущая база будет уничтожена и заменена на архивную.";
inline constexpr const char16_t* NoWayBack = u"Восстановление будет невозможно. Продолжить?";
inline constexpr const char16_t* BaseReplaced = u"База заменена";
inline constexpr const char16_t* RestoreCancelled = u"Восстановление было отмено";
inline constexpr const char16_t* BaseRestored = u"База восстановлена";
inline constexpr const char16_t* RestoredNameEmpty = u"Имя базы не может быть пустым.";
inline constexpr const char16_t* ArchiveNotRestored = u"Архив не восстановлен";
inline constexpr const char16_t* ArchiveWasNotRestored = u"Архив не был восстановлен";
inline constexpr const char16_t* BaseExists = u"База с таким именем уже существует";
inline constexpr const char16_t* NewBaseNameCaption = u"Введите имя восстановленной базы";
inline constexpr const char16_t* NewBaseNameDefault = u"Новое имя базы";
inline constexpr const char16_t* ButtonAccept = u"Принять";
inline constexpr const char16_t* ButtonCancel = u"Отмена";
inline constexpr const char16_t* RestoreWait = u"Идет восстановление архивной копии. Подождите...";
inline constexpr const char16_t* NotProgramArchive = u"Данный архив не является архивом баз программы,";
inline constexpr const char16_t* OrArchiveDamaged = u"или архив был поврежден";
// A cut-short archive: its end is lost, the whole files in it can still come back.
inline constexpr const char16_t* ArchiveCutShort = u"Конец архива утерян: архив был записан не полностью.";
inline constexpr const char16_t* ArchiveLostFiles = u"Файлы, которые в нем не сохранились целиком: ";
inline constexpr const char16_t* ArchiveRestoreWhatIsLeft =
    u"Восстановить сохранившиеся файлы? Остальные файлы базы останутся прежними.";
// Refusals of a restore that would otherwise replace the base with what does not load.
inline constexpr const char16_t* ArchiveTooLarge =
    u"Архив слишком велик для архива базы: его файлы занимают больше 256 МБ.";
inline constexpr const char16_t* ArchiveTableUnreadable = u"Таблица архива не читается: ";
inline constexpr const char16_t* BaseNameCaseTaken =
    u"База с таким именем уже есть, имена отличаются только регистром букв: ";
// Only an administrator replaces a base that is not the user's own.
inline constexpr const char16_t* OthersBaseReplaced1 = u"Заменить базу ";
inline constexpr const char16_t* OthersBaseReplaced2 = u" может только администратор.";
inline constexpr const char16_t* UserWord = u"Пользователь ";
inline constexpr const char16_t* ExistsInBase = u"уже существует в базе ";
inline constexpr const char16_t* UserNameWord = u"Имя пользователя ";
inline constexpr const char16_t* InRestored = u" в восстановленной";
inline constexpr const char16_t* BaseRenamedTo = u"базе заменено на имя ";
// Why a user who is no administrator may not restore an archive ("Причина: "
// before it): only one of her own base, whichever road she takes.
inline constexpr const char16_t* ArchiveOfOtherBase = u"архив сделан из базы ";
inline constexpr const char16_t* ArchiveNamesNoBase = u"в архиве не указано, из какой базы он сделан.";
inline constexpr const char16_t* ArchiveOfNamesake =
    u"архив сделан из другой базы с тем же именем: среди его пользователей нет ни одного пользователя базы ";
inline constexpr const char16_t* OwnArchivesOnly =
    u"Без прав администратора можно восстановить только архив своей базы ";
inline constexpr const char16_t* AskAdministratorToRestore = u"Такой архив может восстановить администратор.";
// An archive's account whose name a user could not type: it would look like
// another in every list, so it joins under its name without those characters,
// or not at all.
inline constexpr const char16_t* ArchiveAccountsInvisible =
    u"Имена пользователей из архива содержат невидимые или управляющие символы: в списках такое имя не "
    u"отличить от другого.";
inline constexpr const char16_t* AccountJoinsAs = u" добавлен под именем ";
inline constexpr const char16_t* AccountNotJoined = u" не добавлен: в имени нет видимых символов";
inline constexpr const char16_t* UserHasNoBase = u"У данного пользователя не указана база.";
inline constexpr const char16_t* LoginImpossible = u"Вход невозможен";
// A backup that could not be written is reported, never passed over.
inline constexpr const char16_t* ArchiveWriteFailed = u"Не удалось записать архив ";
// Why a restore or a backup failed when the system said why ("Причина: " + the reason).
inline constexpr const char16_t* ReasonWord = u"Причина: ";
inline constexpr const char16_t* ArchiveNotUnpacked = u"Не удалось распаковать архив.";
// Why a restore stopped when neither the system nor the archive's check said why.
inline constexpr const char16_t* ArchiveNotUnpackedReason = u"не удалось распаковать архив в папку базы";
inline constexpr const char16_t* RestoreDeclined = u"восстановление отменено";
// An archive with a file where the repayments' folder belongs: refused over a
// base and as a new base alike.
inline constexpr const char16_t* ArchiveFileInFolderPlace = u"В архиве на месте папки ";
inline constexpr const char16_t* ArchiveFileInFolderPlace2 =
    u" находится файл: таблицам из этой папки некуда встать. Выберите другую копию.";
// What stood in the base where the archive's tables go (a folder in a
// table's place) is kept aside beside it, never deleted.
inline constexpr const char16_t* RestoreKeptAside =
    u"То, что стояло в базе на месте файлов архива, не удалено, а отложено:";
inline constexpr const char16_t* RestoreKeptAsideAs = u" отложено в ";
// A restored copy without some tables: which ones, and what the base holds for each.
inline constexpr const char16_t* RestoredCopyLacks = u"В восстановленной копии нет таблиц:";
inline constexpr const char16_t* LackingMadeEmpty = u"таблица будет пустой";
inline constexpr const char16_t* LackingUnreadableStays = u"в базе остается ее прежний файл, который не читается";
inline constexpr const char16_t* LackingFolderStays = u"в базе на месте ее файла остается папка";
inline constexpr const char16_t* LackingNodeStays = u"в базе на месте ее файла остается ссылка, канал или устройство";
inline constexpr const char16_t* RestoreCopyThatHoldsThem =
    u"Чтобы вернуть эти таблицы, восстановите копию, в которой они есть (без слова «неполная» в имени).";
// An archive of a base is made of what could be read: the tables that were
// not are named, each with why, never left out silently.
inline constexpr const char16_t* ArchiveLacksTables = u"Архив записан без файлов, которые не удалось прочитать:";
// Why a table is not in a copy: its file was damaged and set aside.
inline constexpr const char16_t* DamagedKeptAside = u"файл поврежден, его прежнее содержимое отложено в файл ";
// A link in a table's place: copies hold files only, never a link.
inline constexpr const char16_t* LinkNotCopied =
    u"на месте файла находится символическая ссылка, в копию она не входит";
// Marks the name of an automatic copy written beside the day's copy
// because it lacks tables the earlier one holds ("2024-03-15 неполная.zip").
inline constexpr const char16_t* PartialCopyMark = u" неполная";
// Why no automatic copy was made: every name beside the day's copy is taken
// by one that holds tables this one lacks.
inline constexpr const char16_t* TooManyCopiesBeside =
    u"за этот день уже записано слишком много неполных копий, а прежние копии содержат файлы, которых нет в новой";

// The analysis page.
inline constexpr const char16_t* AnalisModeItems[9] = {
    u"Видам расходов", u"Наименованиям расходов", u"Видам доходов", u"По планированию расходов",
    u"По планированию доходов", u"По примечанию в расходах", u"По примечанию в доходах",
    u"По примечанию в планах расходов", u"По примечанию в планах доходов"};
inline constexpr const char16_t* AnalisTitles[9] = {
    u"Анализ по видам расходов", u"Анализ по наименованиям расходов", u"Анализ по видам доходов",
    u"Анализ по планированию расходов", u"Анализ по планированию доходов",
    u"Анализ по примечанию в таблице расходов", u"Анализ по примечанию в таблице доходов",
    u"Анализ по примечанию в таблице планирования расходов",
    u"Анализ по примечанию в таблице планирования доходов"};
inline constexpr const char16_t* AnalisByLabel = u"Анализ по : ";
inline constexpr const char16_t* AnalisChartKindLabel = u"Вид диаграммы";
inline constexpr const char16_t* AnalisFormatLabel = u"Формат диаграммы";
inline constexpr const char16_t* AnalisFormatItems[2] = {u"Числовой", u"Процентный"};
inline constexpr const char16_t* AnalisChartKindItems[3] = {u"Круговая", u"Прямоугольная", u"Линейная"};
inline constexpr const char16_t* AnalisColNumber = u"№/цвет";
inline constexpr const char16_t* AnalisColName = u"Наименование";
inline constexpr const char16_t* AnalisColExpenses = u"Расходы";
inline constexpr const char16_t* AnalisColPlans = u"Планы";
inline constexpr const char16_t* AnalisColIncomes = u"Доходы";
inline constexpr const char16_t* AnalisColDone = u"Выполнено";
inline constexpr const char16_t* AnalisColDifference = u"Разница";
inline constexpr const char16_t* AnalisColComparison = u"Сравнение";
inline constexpr const char16_t* AnalisColSum = u"Сумма";
inline constexpr const char16_t* AnalisTotals = u"Итого:";
inline constexpr const char16_t* AnalisNoData = u": данных для анализа c указанными параметрами не существует";
inline constexpr const char16_t* AnalisPeriodFrom = u" за период с ";
inline constexpr const char16_t* AnalisPeriodTo = u" по ";
inline constexpr const char16_t* AnalisVsPlans = u". Сравнение с планами.";
inline constexpr const char16_t* AnalisVsExpenses = u". Сравнение с расходами.";
inline constexpr const char16_t* AnalisStartDate = u"Начальная дата : ";
inline constexpr const char16_t* AnalisEndDate = u"Конечная дата : ";
inline constexpr const char16_t* AnalisChooserCaption = u"Выберите наименования расходов для анализа";
inline constexpr const char16_t* AnalisChooserKinds = u"Виды расходов";
inline constexpr const char16_t* AnalisChooserNames = u"Наименования расходов";

// Totals panels under the tables.
inline constexpr const char16_t* TotalsSpent = u"Потрачено";
inline constexpr const char16_t* TotalsIncomes = u"Доходы";
inline constexpr const char16_t* TotalsPlanned = u"Запланировано";
inline constexpr const char16_t* TotalsToday = u"Сегодня";
inline constexpr const char16_t* TotalsAll = u"Всего";
inline constexpr const char16_t* TotalsSumOpen = u"Итого (";
inline constexpr const char16_t* TotalsSumClose = u")";
inline constexpr const char16_t* TotalsDebts = u"Долги";
inline constexpr const char16_t* TotalsReturn = u"Возврат";
inline constexpr const char16_t* TotalsOfDebt = u"долга";
inline constexpr const char16_t* TotalsRest = u"Остаток";
inline constexpr const char16_t* TotalsGiven = u"Дано";
inline constexpr const char16_t* TotalsTaken = u"Взято";
inline constexpr const char16_t* TotalsIReturned = u"Я вернул";
inline constexpr const char16_t* TotalsReturnedToMe = u"Мне вернули";
inline constexpr const char16_t* TotalsIOwe = u"Я должен";
inline constexpr const char16_t* TotalsOwedToMe = u"Мне должны";
inline constexpr const char16_t* TotalsInPurse = u"В кошельке";
inline constexpr const char16_t* TotalsFilter = u"Фильтр";
inline constexpr const char16_t* TotalsOnLoan = u"В долг";
inline constexpr const char16_t* TotalsPurse = u"Кошелек";

// Column captions of the table grids, in column order.
inline constexpr const char16_t* RashodCaptions[] = {u"Дата",     u"Вид расхода", u"Название расхода", u"Сумма",
                                                     u"Кошелек",  u"Примечание",  u"Пользователь"};
inline constexpr const char16_t* DohodCaptions[] = {u"Дата",    u"Вид дохода", u"Сумма",
                                                    u"Кошелек", u"Примечание", u"Пользователь"};
inline constexpr const char16_t* DolgCaptions[] = {u"Категория",  u"Дата",       u"Срок",
                                                   u"Дебетор/Кредитор", u"Сумма", u"Кошелек",
                                                   u"Примечание", u"В кошельке", u"Пользователь"};
inline constexpr const char16_t* PlanCaptions[] = {u"Вид расхода", u"Наименование расхода", u"Период С", u"Период ДО",
                                                   u"Сумма",       u"Кошелек",              u"Примечание",
                                                   u"Пользователь"};
inline constexpr const char16_t* PlanDohodCaptions[] = {u"Вид дохода", u"Период С",   u"Период ДО",   u"Сумма",
                                                        u"Кошелек",    u"Примечание", u"Пользователь"};
inline constexpr const char16_t* VozvratCaptions[] = {u"Дата", u"Сумма возврата", u"Кошелек", u"Остаток"};
inline constexpr const char16_t* PurseCaptions[] = {u"Имя кошелька", u"Курс по отношению к базовому",
                                                    u"Сумма в кошельке"};
inline constexpr const char16_t* TransferCaptions[] = {u"Дата",            u"Из какого кошелька",
                                                       u"Курс первого кошелька", u"В какой кошелек",
                                                       u"Курс второго кошелька", u"Сколько переносим",
                                                       u"Примечания"};
inline constexpr const char16_t* UserCaptions[] = {u"Имя пользователя", u"База пользователя", u"Тип пользователя"};

// The main notebook: the page buttons, the page titles, the kind tables' titles.
inline constexpr const char16_t* PageButtons[] = {u"Расходы F2", u"Доходы F3", u"Долги F4",
                                                  u"Планы F5",   u"Анализ F6", u"Базы F7"};
inline constexpr const char16_t* PageTitleTexts[] = {u"Таблица расходов", u"Таблица доходов", u"Таблица долгов",
                                                     u"Таблица планов",   u"Анализ",          u"Базы"};
inline constexpr const char16_t* KindTitles[] = {u"Названия расходов", u"Названия доходов"};

} // namespace ModelTexts
