/* Ardentix Connect — page texts in five languages: ar (Arabic, the default,
 * right to left), en (English), tr (Turkish), de (German), nl (Dutch).
 *
 * The same file also serves the service's web site, which is why it carries a
 * technician section and a download-page section that the program's own pages
 * never read.
 *
 * Everything here is a global name; nothing touches the page until one of the
 * functions is called. Texts are plain text, never markup. A trailing blank
 * marks a text that the page completes with a value (a name, a code). */

var I18N_LANGS = [
  { code: "ar", name: "العربية", dir: "rtl" },
  { code: "en", name: "English", dir: "ltr" },
  { code: "tr", name: "Türkçe", dir: "ltr" },
  { code: "de", name: "Deutsch", dir: "ltr" },
  { code: "nl", name: "Nederlands", dir: "ltr" }
];

var I18N = {
  /* ---- Customer app ---- */
  codeLabel: {
    ar: "🔌 رمز ربط الهاتف — أرسله إلى الفني",
    en: "🔌 Phone link code — send it to the technician",
    tr: "🔌 Telefon bağlantı kodu — teknisyene gönderin",
    de: "🔌 Code für die Telefonverbindung — senden Sie ihn an den Techniker",
    nl: "🔌 Koppelcode van de telefoon — stuur hem naar de technicus"
  },
  codeNote: {
    ar: "يتغيّر الرمز في كل مرة تفتح فيها البرنامج",
    en: "The code changes every time you open the program",
    tr: "Kod, programı her açtığınızda değişir",
    de: "Der Code ändert sich bei jedem Start des Programms",
    nl: "De code verandert elke keer dat u het programma opent"
  },
  connectedT: {
    ar: "✅ متصل بالفني",
    en: "✅ Connected to the technician",
    tr: "✅ Teknisyene bağlandı",
    de: "✅ Mit dem Techniker verbunden",
    nl: "✅ Verbonden met de technicus"
  },
  techLbl: {
    ar: "الفني: ",
    en: "Technician: ",
    tr: "Teknisyen: ",
    de: "Techniker: ",
    nl: "Technicus: "
  },
  endedThanks: {
    ar: "انتهت الجلسة — شكرًا لتعاملك مع Maravel 🙏",
    en: "Session ended — thank you for choosing Maravel 🙏",
    tr: "Oturum sona erdi — Maravel'i tercih ettiğiniz için teşekkürler 🙏",
    de: "Sitzung beendet — danke, dass Sie sich für Maravel entschieden haben 🙏",
    nl: "Sessie beëindigd — bedankt dat u voor Maravel hebt gekozen 🙏"
  },
  newCode: {
    ar: "🔄 رمز جديد",
    en: "🔄 New code",
    tr: "🔄 Yeni kod",
    de: "🔄 Neuer Code",
    nl: "🔄 Nieuwe code"
  },
  plugPhone: {
    ar: "صِل الهاتف بالكابل",
    en: "Connect the phone with the cable",
    tr: "Telefonu kabloyla bağlayın",
    de: "Schließen Sie das Telefon mit dem Kabel an",
    nl: "Sluit de telefoon aan met de kabel"
  },
  waitPhone: {
    ar: "بانتظار الهاتف…",
    en: "Waiting for the phone…",
    tr: "Telefon bekleniyor…",
    de: "Warten auf das Telefon…",
    nl: "Wachten op de telefoon…"
  },
  pillOn: {
    ar: "متصل ✓",
    en: "Connected ✓",
    tr: "Bağlı ✓",
    de: "Verbunden ✓",
    nl: "Verbonden ✓"
  },
  pillOff: {
    ar: "غير متصل",
    en: "Not connected",
    tr: "Bağlı değil",
    de: "Nicht verbunden",
    nl: "Niet verbonden"
  },
  stServer: {
    ar: "جارٍ الاتصال بالخادم…",
    en: "Connecting to the server…",
    tr: "Sunucuya bağlanılıyor…",
    de: "Verbindung zum Server wird hergestellt…",
    nl: "Verbinding maken met de server…"
  },
  stOffline: {
    ar: "لا يوجد اتصال بالإنترنت أو بالخادم — جارٍ إعادة المحاولة…",
    en: "No connection to the internet or server — retrying…",
    tr: "İnternet veya sunucu bağlantısı yok — yeniden deneniyor…",
    de: "Keine Verbindung zum Internet oder Server — neuer Versuch…",
    nl: "Geen verbinding met internet of de server — opnieuw proberen…"
  },
  stPreparing: {
    ar: "جارٍ تجهيز الرمز…",
    en: "Preparing the code…",
    tr: "Kod hazırlanıyor…",
    de: "Code wird vorbereitet…",
    nl: "Code wordt voorbereid…"
  },
  stWaitTech: {
    ar: "بانتظار الفني… أرسل إليه الرمز",
    en: "Waiting for the technician… send them the code",
    tr: "Teknisyen bekleniyor… kodu ona gönderin",
    de: "Warten auf den Techniker… senden Sie ihm den Code",
    nl: "Wachten op de technicus… stuur hem de code"
  },
  stWaitPlug: {
    ar: "صِل الهاتف بالكابل وأرسل الرمز إلى الفني",
    en: "Connect the phone and send the code to the technician",
    tr: "Telefonu bağlayın ve kodu teknisyene gönderin",
    de: "Schließen Sie das Telefon an und senden Sie den Code an den Techniker",
    nl: "Sluit de telefoon aan en stuur de code naar de technicus"
  },
  stDontUnplug: {
    ar: "لا تفصل الكابل ولا تُطفئ الحاسوب أثناء العمل",
    en: "Do not unplug the cable or turn off the computer during the work",
    tr: "Çalışma sırasında kabloyu çıkarmayın ve bilgisayarı kapatmayın",
    de: "Ziehen Sie während der Arbeit nicht das Kabel ab und schalten Sie den Computer nicht aus",
    nl: "Koppel de kabel niet los en zet de computer niet uit tijdens het werk"
  },
  stReconnect: {
    ar: "البرنامج يعيد الاتصال…",
    en: "Reconnecting…",
    tr: "Yeniden bağlanılıyor…",
    de: "Verbindung wird wiederhergestellt…",
    nl: "Opnieuw verbinden…"
  },
  copyCode: {
    ar: "📋 نسخ الرمز",
    en: "📋 Copy code",
    tr: "📋 Kodu kopyala",
    de: "📋 Code kopieren",
    nl: "📋 Code kopiëren"
  },
  sendWa: {
    ar: "💬 أرسل الرمز عبر واتساب",
    en: "💬 Send code via WhatsApp",
    tr: "💬 Kodu WhatsApp ile gönder",
    de: "💬 Code per WhatsApp senden",
    nl: "💬 Code via WhatsApp sturen"
  },
  endConn: {
    ar: "⛔ إنهاء الاتصال",
    en: "⛔ End connection",
    tr: "⛔ Bağlantıyı sonlandır",
    de: "⛔ Verbindung beenden",
    nl: "⛔ Verbinding beëindigen"
  },
  confirmAgain: {
    ar: "⚠️ اضغط مرة أخرى للتأكيد",
    en: "⚠️ Click again to confirm",
    tr: "⚠️ Onaylamak için tekrar tıklayın",
    de: "⚠️ Zum Bestätigen erneut klicken",
    nl: "⚠️ Klik nogmaals om te bevestigen"
  },
  subTitle: {
    ar: "للاشتراك والطلب — واتساب",
    en: "Subscriptions & orders — WhatsApp",
    tr: "Abonelik ve siparişler — WhatsApp",
    de: "Abos & Bestellungen — WhatsApp",
    nl: "Abonnementen & bestellingen — WhatsApp"
  },
  msgUs: {
    ar: "راسلنا",
    en: "Message us",
    tr: "Bize yazın",
    de: "Schreiben Sie uns",
    nl: "Stuur ons een bericht"
  },
  copied: {
    ar: "تم نسخ الرمز ",
    en: "Code copied ",
    tr: "Kod kopyalandı ",
    de: "Code kopiert ",
    nl: "Code gekopieerd "
  },
  waFail: {
    ar: "تعذّر فتح واتساب",
    en: "Could not open WhatsApp",
    tr: "WhatsApp açılamadı",
    de: "WhatsApp konnte nicht geöffnet werden",
    nl: "WhatsApp kon niet worden geopend"
  },
  waMsg: {
    ar: "مرحبًا Maravel 👋\nرمز ربط الهاتف: ",
    en: "Hello Maravel 👋\nPhone link code: ",
    tr: "Merhaba Maravel 👋\nTelefon bağlantı kodu: ",
    de: "Hallo Maravel 👋\nCode für die Telefonverbindung: ",
    nl: "Hallo Maravel 👋\nKoppelcode van de telefoon: "
  },
  waDevice: {
    ar: "\nالجهاز: ",
    en: "\nDevice: ",
    tr: "\nCihaz: ",
    de: "\nGerät: ",
    nl: "\nApparaat: "
  },
  waChat: {
    ar: "مرحبًا Maravel، أودّ الاستفسار عن الاشتراك / الخدمة",
    en: "Hello Maravel, I would like to ask about the subscription / service",
    tr: "Merhaba Maravel, abonelik / hizmet hakkında bilgi almak istiyorum",
    de: "Hallo Maravel, ich möchte mich nach dem Abo / Service erkundigen",
    nl: "Hallo Maravel, ik heb een vraag over het abonnement / de service"
  },

  /* ---- Technician page ---- */
  tPageTitle: {
    ar: "لوحة الفني",
    en: "Technician panel",
    tr: "Teknisyen paneli",
    de: "Techniker-Bereich",
    nl: "Techniciuspaneel"
  },
  tEnterCode: {
    ar: "🔌 أدخل رمز ربط الهاتف",
    en: "🔌 Enter the phone link code",
    tr: "🔌 Telefon bağlantı kodunu girin",
    de: "🔌 Code für die Telefonverbindung eingeben",
    nl: "🔌 Voer de koppelcode van de telefoon in"
  },
  tConnect: {
    ar: "🔌 اتصال",
    en: "🔌 Connect",
    tr: "🔌 Bağlan",
    de: "🔌 Verbinden",
    nl: "🔌 Verbinden"
  },
  tConnecting: {
    ar: "⏳ جارٍ الاتصال…",
    en: "⏳ Connecting…",
    tr: "⏳ Bağlanılıyor…",
    de: "⏳ Verbindung wird aufgebaut…",
    nl: "⏳ Verbinden…"
  },
  tConnectedCode: {
    ar: "متصل — الرمز ",
    en: "Connected — code ",
    tr: "Bağlandı — kod ",
    de: "Verbunden — Code ",
    nl: "Verbonden — code "
  },
  tDuration: {
    ar: "مدة الجلسة",
    en: "Session time",
    tr: "Oturum süresi",
    de: "Sitzungsdauer",
    nl: "Sessieduur"
  },
  tCustPc: {
    ar: "حاسوب العميل",
    en: "Customer's computer",
    tr: "Müşterinin bilgisayarı",
    de: "Computer des Kunden",
    nl: "Computer van de klant"
  },
  tNoPhone: {
    ar: "لا يوجد هاتف موصول لدى العميل",
    en: "No phone is connected at the customer's end",
    tr: "Müşteride bağlı telefon yok",
    de: "Beim Kunden ist kein Telefon angeschlossen",
    nl: "Bij de klant is geen telefoon aangesloten"
  },
  tAskPlug: {
    ar: "اطلب من العميل توصيل الهاتف بالكابل",
    en: "Ask the customer to connect the phone with the cable",
    tr: "Müşteriden telefonu kabloyla bağlamasını isteyin",
    de: "Bitten Sie den Kunden, das Telefon mit dem Kabel anzuschließen",
    nl: "Vraag de klant de telefoon met de kabel aan te sluiten"
  },
  tLive: {
    ar: "الجلسة قيد العمل",
    en: "The session is running",
    tr: "Oturum devam ediyor",
    de: "Die Sitzung läuft",
    nl: "De sessie loopt"
  },
  tNetLost: {
    ar: "انقطع الاتصال بالخادم — جارٍ إعادة المحاولة…",
    en: "Connection to the server lost — retrying…",
    tr: "Sunucu bağlantısı kesildi — yeniden deneniyor…",
    de: "Verbindung zum Server unterbrochen — neuer Versuch…",
    nl: "Verbinding met de server verbroken — opnieuw proberen…"
  },
  tDisconnect: {
    ar: "⛔ قطع الاتصال",
    en: "⛔ Disconnect",
    tr: "⛔ Bağlantıyı kes",
    de: "⛔ Trennen",
    nl: "⛔ Verbreken"
  },
  tEnded: {
    ar: "انتهت الجلسة — ",
    en: "Session ended — ",
    tr: "Oturum sona erdi — ",
    de: "Sitzung beendet — ",
    nl: "Sessie beëindigd — "
  },
  tNewConn: {
    ar: "🔌 اتصال جديد",
    en: "🔌 New connection",
    tr: "🔌 Yeni bağlantı",
    de: "🔌 Neue Verbindung",
    nl: "🔌 Nieuwe verbinding"
  },
  tHistory: {
    ar: "🕘 آخر الجلسات",
    en: "🕘 Recent sessions",
    tr: "🕘 Son oturumlar",
    de: "🕘 Letzte Sitzungen",
    nl: "🕘 Recente sessies"
  },
  tNoHistory: {
    ar: "لا توجد جلسات بعد",
    en: "No sessions yet",
    tr: "Henüz oturum yok",
    de: "Noch keine Sitzungen",
    nl: "Nog geen sessies"
  },
  tMin: {
    ar: "د",
    en: "min",
    tr: "dk",
    de: "Min.",
    nl: "min"
  },
  tSettings: {
    ar: "⚙️ الإعدادات",
    en: "⚙️ Settings",
    tr: "⚙️ Ayarlar",
    de: "⚙️ Einstellungen",
    nl: "⚙️ Instellingen"
  },
  tSetTitle: {
    ar: "⚙️ إعدادات الفني",
    en: "⚙️ Technician settings",
    tr: "⚙️ Teknisyen ayarları",
    de: "⚙️ Techniker-Einstellungen",
    nl: "⚙️ Instellingen van de technicus"
  },
  tSetNote: {
    ar: "كلمة المرور موجودة في ملف إعدادات الخادم (techKey). تُدخلها مرة واحدة فقط.",
    en: "The password is in the server's settings file (techKey). You only enter it once.",
    tr: "Şifre, sunucunun ayar dosyasında bulunur (techKey). Yalnızca bir kez girmeniz yeterlidir.",
    de: "Das Passwort steht in der Einstellungsdatei des Servers (techKey). Sie geben es nur einmal ein.",
    nl: "Het wachtwoord staat in het instellingenbestand van de server (techKey). U voert het maar één keer in."
  },
  tName: {
    ar: "اسمك (يظهر للعميل)",
    en: "Your name (shown to the customer)",
    tr: "Adınız (müşteriye gösterilir)",
    de: "Ihr Name (wird dem Kunden angezeigt)",
    nl: "Uw naam (zichtbaar voor de klant)"
  },
  tKey: {
    ar: "كلمة مرور الفني",
    en: "Technician password",
    tr: "Teknisyen şifresi",
    de: "Techniker-Passwort",
    nl: "Wachtwoord van de technicus"
  },
  tKeySaved: {
    ar: "•••••••• (محفوظة — اتركها فارغة للإبقاء عليها)",
    en: "•••••••• (saved — leave empty to keep it)",
    tr: "•••••••• (kayıtlı — korumak için boş bırakın)",
    de: "•••••••• (gespeichert — leer lassen, um es zu behalten)",
    nl: "•••••••• (opgeslagen — laat leeg om het te behouden)"
  },
  tSave: {
    ar: "حفظ",
    en: "Save",
    tr: "Kaydet",
    de: "Speichern",
    nl: "Opslaan"
  },
  tCancel: {
    ar: "إلغاء",
    en: "Cancel",
    tr: "İptal",
    de: "Abbrechen",
    nl: "Annuleren"
  },
  tSaved: {
    ar: "تم الحفظ ✓",
    en: "Saved ✓",
    tr: "Kaydedildi ✓",
    de: "Gespeichert ✓",
    nl: "Opgeslagen ✓"
  },
  tKeyShort: {
    ar: "كلمة المرور قصيرة جدًا (6 أحرف على الأقل)",
    en: "The password is too short (at least 6 characters)",
    tr: "Şifre çok kısa (en az 6 karakter)",
    de: "Das Passwort ist zu kurz (mindestens 6 Zeichen)",
    nl: "Het wachtwoord is te kort (minstens 6 tekens)"
  },
  tFullCode: {
    ar: "أدخل الرمز كاملًا (4 أرقام)",
    en: "Enter the whole code (4 digits)",
    tr: "Kodun tamamını girin (4 rakam)",
    de: "Geben Sie den vollständigen Code ein (4 Ziffern)",
    nl: "Voer de volledige code in (4 cijfers)"
  },
  tConnectedOk: {
    ar: "تم الاتصال ✓",
    en: "Connected ✓",
    tr: "Bağlandı ✓",
    de: "Verbunden ✓",
    nl: "Verbonden ✓"
  },
  e_bad_code: {
    ar: "رمز خاطئ أو منتهي الصلاحية — اطلب من العميل الرمز الجديد",
    en: "Wrong or expired code — ask the customer for the new code",
    tr: "Yanlış veya süresi dolmuş kod — müşteriden yeni kodu isteyin",
    de: "Falscher oder abgelaufener Code — bitten Sie den Kunden um den neuen Code",
    nl: "Verkeerde of verlopen code — vraag de klant om de nieuwe code"
  },
  e_bad_key: {
    ar: "كلمة مرور الفني خاطئة",
    en: "Wrong technician password",
    tr: "Teknisyen şifresi yanlış",
    de: "Falsches Techniker-Passwort",
    nl: "Verkeerd wachtwoord van de technicus"
  },
  e_no_key: {
    ar: "أدخل كلمة مرور الفني أولًا",
    en: "Enter the technician password first",
    tr: "Önce teknisyen şifresini girin",
    de: "Geben Sie zuerst das Techniker-Passwort ein",
    nl: "Voer eerst het wachtwoord van de technicus in"
  },
  e_too_many: {
    ar: "محاولات خاطئة كثيرة — انتظر 10 دقائق ثم حاول مجددًا",
    en: "Too many wrong attempts — wait 10 minutes and try again",
    tr: "Çok fazla yanlış deneme — 10 dakika bekleyip tekrar deneyin",
    de: "Zu viele Fehlversuche — warten Sie 10 Minuten und versuchen Sie es erneut",
    nl: "Te veel mislukte pogingen — wacht 10 minuten en probeer het opnieuw"
  },
  e_busy_session: {
    ar: "فني آخر متصل بهذا العميل",
    en: "Another technician is connected to this customer",
    tr: "Bu müşteriye başka bir teknisyen bağlı",
    de: "Ein anderer Techniker ist mit diesem Kunden verbunden",
    nl: "Er is al een andere technicus met deze klant verbonden"
  },
  e_offline: {
    ar: "لا يوجد اتصال بالخادم — تحقّق من الإنترنت",
    en: "No connection to the server — check the internet",
    tr: "Sunucuya bağlantı yok — internet bağlantınızı kontrol edin",
    de: "Keine Verbindung zum Server — prüfen Sie die Internetverbindung",
    nl: "Geen verbinding met de server — controleer de internetverbinding"
  },
  e_server_no_key: {
    ar: "كلمة مرور الفني (techKey) غير مضبوطة على الخادم",
    en: "Technician password (techKey) is not set on the server",
    tr: "Teknisyen şifresi (techKey) sunucuda ayarlanmamış",
    de: "Auf dem Server ist kein Techniker-Passwort (techKey) eingestellt",
    nl: "Het wachtwoord van de technicus (techKey) is niet ingesteld op de server"
  },
  e_server: {
    ar: "خطأ في الخادم — حاول مجددًا",
    en: "Server error — try again",
    tr: "Sunucu hatası — tekrar deneyin",
    de: "Serverfehler — versuchen Sie es erneut",
    nl: "Serverfout — probeer het opnieuw"
  },
  r_customer_ended: {
    ar: "أنهى العميل الجلسة",
    en: "the customer ended the session",
    tr: "müşteri oturumu sonlandırdı",
    de: "der Kunde hat die Sitzung beendet",
    nl: "de klant heeft de sessie beëindigd"
  },
  r_customer_left: {
    ar: "أغلق العميل البرنامج أو انقطع عنه الإنترنت",
    en: "the customer closed the program or lost internet",
    tr: "müşteri programı kapattı veya internet bağlantısı kesildi",
    de: "der Kunde hat das Programm geschlossen oder die Internetverbindung verloren",
    nl: "de klant heeft het programma gesloten of geen internet meer"
  },
  r_tech_ended: {
    ar: "أنهيتَ الجلسة",
    en: "you ended the session",
    tr: "oturumu siz sonlandırdınız",
    de: "Sie haben die Sitzung beendet",
    nl: "u hebt de sessie beëindigd"
  },
  r_other: {
    ar: "انقطع الاتصال",
    en: "connection lost",
    tr: "bağlantı kesildi",
    de: "Verbindung unterbrochen",
    nl: "verbinding verbroken"
  },

  /* ---- Download page ---- */
  dTitle: {
    ar: "دع الفني يعمل على هاتفك عن بُعد",
    en: "Let our technician work on your phone remotely",
    tr: "Teknisyenimiz telefonunuzla uzaktan ilgilensin",
    de: "Lassen Sie unseren Techniker Ihr Telefon aus der Ferne bearbeiten",
    nl: "Laat onze technicus op afstand aan uw telefoon werken"
  },
  dSub: {
    ar: "حمّل البرنامج، وصِل الهاتف بالكابل، وأرسل الرمز إلى الفني — هذا كل شيء.",
    en: "Download the program, connect the phone with the cable and send the code to the technician — that's all.",
    tr: "Programı indirin, telefonu kabloyla bağlayın ve kodu teknisyene gönderin — hepsi bu.",
    de: "Laden Sie das Programm herunter, schließen Sie das Telefon mit dem Kabel an und senden Sie den Code an den Techniker — das ist alles.",
    nl: "Download het programma, sluit de telefoon aan met de kabel en stuur de code naar de technicus — meer is het niet."
  },
  dDownload: {
    ar: "⬇️ تحميل لنظام Windows",
    en: "⬇️ Download for Windows",
    tr: "⬇️ Windows için indir",
    de: "⬇️ Für Windows herunterladen",
    nl: "⬇️ Downloaden voor Windows"
  },
  dSmall: {
    ar: "Windows 10 و 11 · بدون تثبيت",
    en: "Windows 10 and 11 · no installation needed",
    tr: "Windows 10 ve 11 · kurulum gerekmez",
    de: "Windows 10 und 11 · keine Installation nötig",
    nl: "Windows 10 en 11 · geen installatie nodig"
  },
  dFree: {
    ar: "✅ مجاني",
    en: "✅ Free",
    tr: "✅ Ücretsiz",
    de: "✅ Kostenlos",
    nl: "✅ Gratis"
  },
  dNoAcc: {
    ar: "✅ بدون حساب",
    en: "✅ No account needed",
    tr: "✅ Hesap gerekmez",
    de: "✅ Kein Konto nötig",
    nl: "✅ Geen account nodig"
  },
  dInstant: {
    ar: "✅ جاهز خلال ثوانٍ",
    en: "✅ Ready in seconds",
    tr: "✅ Saniyeler içinde hazır",
    de: "✅ In Sekunden bereit",
    nl: "✅ Binnen enkele seconden klaar"
  },
  dS1t: {
    ar: "1. حمّل وافتح",
    en: "1. Download and open",
    tr: "1. İndirin ve açın",
    de: "1. Herunterladen und öffnen",
    nl: "1. Downloaden en openen"
  },
  dS1: {
    ar: "افتح الملف الذي حمّلته؛ يعمل دون تثبيت ودون صلاحيات المسؤول.",
    en: "Open the downloaded file; it runs without installation or administrator rights.",
    tr: "İndirilen dosyayı açın; kurulum ve yönetici yetkisi olmadan çalışır.",
    de: "Öffnen Sie die heruntergeladene Datei; sie läuft ohne Installation und ohne Administratorrechte.",
    nl: "Open het gedownloade bestand; het werkt zonder installatie en zonder beheerdersrechten."
  },
  dS2t: {
    ar: "2. صِل الهاتف",
    en: "2. Connect the phone",
    tr: "2. Telefonu bağlayın",
    de: "2. Telefon anschließen",
    nl: "2. Telefoon aansluiten"
  },
  dS2: {
    ar: "صِل الهاتف بالحاسوب بكابل USB.",
    en: "Connect the phone to the computer with a USB cable.",
    tr: "Telefonu bir USB kablosuyla bilgisayara bağlayın.",
    de: "Verbinden Sie das Telefon mit einem USB-Kabel mit dem Computer.",
    nl: "Sluit de telefoon met een USB-kabel aan op de computer."
  },
  dS3t: {
    ar: "3. أرسل الرمز",
    en: "3. Send the code",
    tr: "3. Kodu gönderin",
    de: "3. Code senden",
    nl: "3. Code sturen"
  },
  dS3: {
    ar: "أرسل الرمز المكوّن من أربعة أرقام إلى الفني، مثلًا عبر واتساب.",
    en: "Send the four-digit code to the technician, for example via WhatsApp.",
    tr: "Dört haneli kodu teknisyene gönderin, örneğin WhatsApp ile.",
    de: "Senden Sie den vierstelligen Code an den Techniker, zum Beispiel per WhatsApp.",
    nl: "Stuur de viercijferige code naar de technicus, bijvoorbeeld via WhatsApp."
  },
  dWarn: {
    ar: "⚠️ إذا ظهر تحذير من Windows، اضغط «مزيد من المعلومات» ثم «التشغيل على أي حال».",
    en: "⚠️ If Windows shows a warning, click “More info” and then “Run anyway”.",
    tr: "⚠️ Windows bir uyarı gösterirse “Ek bilgi”ye ve ardından “Yine de çalıştır”a tıklayın.",
    de: "⚠️ Zeigt Windows eine Warnung, klicken Sie auf „Weitere Informationen“ und dann auf „Trotzdem ausführen“.",
    nl: "⚠️ Toont Windows een waarschuwing, klik dan op ‘Meer informatie’ en daarna op ‘Toch uitvoeren’."
  },
  dLock: {
    ar: "🔒 لا يُتبادل إلا رمز الربط وحالة الهاتف — تبقى ملفاتك على حاسوبك.",
    en: "🔒 Only the link code and the phone's status are exchanged — your files stay on your computer.",
    tr: "🔒 Yalnızca bağlantı kodu ve telefonun durumu paylaşılır — dosyalarınız bilgisayarınızda kalır.",
    de: "🔒 Ausgetauscht werden nur der Verbindungscode und der Status des Telefons — Ihre Dateien bleiben auf Ihrem Computer.",
    nl: "🔒 Alleen de koppelcode en de status van de telefoon worden uitgewisseld — uw bestanden blijven op uw computer."
  }
};

/* The language in force; Arabic until a page applies another. */
var LANG = "ar";

function i18nHas(obj, key) {
  return obj != null && Object.prototype.hasOwnProperty.call(obj, key);
}

/* The text of `key` in LANG, else in English, else in Arabic, else the key
 * itself (also for a key without a row). */
function T(key) {
  if (!i18nHas(I18N, key)) return key;
  var row = I18N[key];
  if (i18nHas(row, LANG) && row[LANG]) return row[LANG];
  if (i18nHas(row, "en") && row.en) return row.en;
  if (i18nHas(row, "ar") && row.ar) return row.ar;
  return key;
}

function i18nKnown(code) {
  for (var i = 0; i < I18N_LANGS.length; i++) {
    if (I18N_LANGS[i].code === code) return I18N_LANGS[i];
  }
  return null;
}

/* The language to show: the saved choice when it is one of ours exactly as
 * written, else the first of the browser's preferred languages we offer
 * (judged by its first two letters), else Arabic. */
function i18nPick(saved) {
  if (typeof saved === "string" && i18nKnown(saved)) return saved;
  var list = navigator.languages;
  if (!list || !list.length) list = [navigator.language || "ar"];
  for (var i = 0; i < list.length; i++) {
    var two = String(list[i] == null ? "" : list[i]).slice(0, 2).toLowerCase();
    if (i18nKnown(two)) return two;
  }
  return "ar";
}

/* Puts `lang` on the page: language and direction of the document, the text
 * of every element with a data-t key, and the selector's value. A code we do
 * not list still becomes the document language, laid out left to right. */
function i18nApply(lang) {
  LANG = lang;
  var known = i18nKnown(lang);
  var root = document.documentElement;
  root.setAttribute("lang", lang);
  root.setAttribute("dir", known ? known.dir : "ltr");
  var els = document.querySelectorAll("[data-t]");
  for (var i = 0; i < els.length; i++) {
    els[i].textContent = T(els[i].getAttribute("data-t"));
  }
  var sel = document.getElementById("langSel");
  if (sel) sel.value = lang;
}

/* Fills a selector with one option per language, native names shown. */
function i18nSelect(sel) {
  while (sel.firstChild) sel.removeChild(sel.firstChild);
  for (var i = 0; i < I18N_LANGS.length; i++) {
    var opt = document.createElement("option");
    opt.value = I18N_LANGS[i].code;
    opt.textContent = I18N_LANGS[i].name;
    sel.appendChild(opt);
  }
}
