// SPDX-License-Identifier: GPL-3.0-or-later
// Où est le registre, et la fenêtre d'accueil d'un premier démarrage : créer, convertir,
// ouvrir, réessayer, quitter ; un refus ou un échec ne laisse aucun fichier.
#include "aide_tests.h"
#include "boites_notees.h"
#include "emplacement.h"
#include "frmBienvenue.h"
#include "frmKesmar.h"
#include "registreNeuf.h"
#include "verrou.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace kesmar;
using namespace kesmar::test;

namespace {

using Origine = Emplacement::Origine;
QString fixture(const QString &nom) { return QStringLiteral(KESMAR_FIXTURES) + u'/' + nom; }

// Hidden entries are listed and the names sorted, so comparing with an exact list also catches a
// temporary file left behind. A folder that does not exist gives an empty list too, so an empty
// result alone does not prove that the folder is there.
QStringList contenu(const QString &dossier) {
    return QDir(dossier).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Keeps the nine permission bits and drops the file type: a private file gives 0600, a private
// folder 0700. The -1 on failure equals no real mode, so a missing path fails the comparison
// instead of passing by chance.
int mode(const QString &chemin) {
    struct stat st {};
    return ::stat(QFile::encodeName(chemin).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Un « HOME » neuf, avec XDG_DATA_HOME et XDG_CONFIG_HOME dedans (ou absents : les places
// par défaut sous HOME), et un dossier de programme à part.
struct Maison {
    // Must stay the first member: the paths below are computed from it by their initialisers,
    // which run in declaration order. Its destructor removes the whole tree, so a path taken from
    // a Maison is good for the life of that Maison.
    QTemporaryDir d;
    QString home = d.filePath(QStringLiteral("home"));
    QString donnees = d.filePath(QStringLiteral("donnees"));
    QString config = d.filePath(QStringLiteral("config"));
    QString programme = d.filePath(QStringLiteral("programme"));
    explicit Maison(bool xdg = true) {
        // The data and configuration folders are deliberately left uncreated: quitterEtEchap
        // relies on it to show that leaving the window creates neither.
        for (const QString &s : {home, programme}) QDir().mkpath(s);
        // The environment belongs to the whole process and outlives the Maison. A test therefore
        // builds its Maison before anything that looks up a path, and programs it launches
        // afterwards inherit these values.
        qputenv("HOME", QFile::encodeName(home));
        if (xdg) {
            qputenv("XDG_DATA_HOME", QFile::encodeName(donnees));
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        } else {
            // Removing them is necessary, not just skipping the assignment: an earlier Maison in
            // the same process may have left them set to a folder that is gone.
            qunsetenv("XDG_DATA_HOME");
            qunsetenv("XDG_CONFIG_HOME");
            // The two members follow the default places, so that xdg() and the checks on the
            // configuration folder hold in both modes.
            donnees = home + QStringLiteral("/.local/share");
            config = home + QStringLiteral("/.config");
        }
    }
    QString xdg() const { return donnees + QStringLiteral("/kesmar/Transactions.db"); }
};

// Creates the missing parent folders first. The default content is not a database: it serves tests
// that look at where a file is, not at what it holds. A failed QVERIFY here leaves this function
// alone; the failure is recorded but the calling test goes on.
void ecrire(const QString &chemin, const QByteArray &octets = "x") {
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(octets);
}

// Les sélecteurs de fichiers : le test répond, et note ce qui a été demandé.
class ChoixNote : public ChoixFichiers {
public:
    // What the next call to Ouvrir returns, and the calls after it until changed. Empty plays the
    // user who gives up the file dialog.
    QString reponse;
    QStringList filtres;
    QString Ouvrir(QWidget *, const QString &, const QString &filtre) override {
        filtres << filtre;
        return reponse;
    }
};

// A converter that launches nothing: the test decides the outcome through the two flags. Each call
// adds two entries to the list, the old file and then the new one, so an empty list proves that no
// conversion was attempted.
class ConvertisseurNote : public Convertisseur {
public:
    bool reussir = true;
    bool annulee = false;  // l'utilisateur a annulé (seulement si !reussir)
    QStringList appels;
    // A cancelled conversion and a failed one both return false from Convertir; this answer is
    // what tells them apart.
    bool DerniereAnnulee() const override { return annulee; }
    bool Convertir(const QString &ancien, const QString &nouveau, QString &message) override {
        appels << ancien << nouveau;
        if (!reussir) {
            message = QStringLiteral("Ça n'a pas marché.");
            return false;
        }
        // Success leaves a real register at the requested path, so the window that continues after
        // the conversion finds a file there. On the failure path above, nothing is written.
        CreerRegistre(nouveau, QStringLiteral("Repris"));
        return true;
    }
};

// The window and the three doubles it talks to. They are declared before it, hence destroyed after
// it, so the window does not outlive the objects it was given.
struct Accueil {
    BoitesNotees boites;
    ConvertisseurNote conv;
    ChoixNote choix;
    std::unique_ptr<frmBienvenue> w;
    Accueil(const QString &neuf, const QString &dernier = QString()) {
        w = std::make_unique<frmBienvenue>(boites, conv, choix, neuf, dernier);
        w->show();
        // QApplication::focusWidget() answers for the active window; without this call the focus
        // checks would depend on the window manager giving the window the focus.
        QApplication::setActiveWindow(w.get());
    }
};

}  // namespace

// QtTest runs the private slots in order of declaration, and a slot ending in _data supplies the
// rows of the slot of the same name. Each test builds its own Maison, so none depends on files
// left by another.
class TestAccueil : public QObject {
    Q_OBJECT
private slots:
    // Set before any window exists, because creer types an amount with a decimal comma and expects
    // « 12,5 » back in the total. Under the locale of the machine that could differ.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); }
    void ordreDeRecherche_data();
    void ordreDeRecherche();
    void registreRetenu();
    void choixEtFocus();
    void creer();
    void nomRefuse_data();
    void nomRefuse();
    void creationManquee_data();
    void creationManquee();
    void placeDejaPrise();
    void convertir();
    void conversionParLOutil();
    void conversionManquee_data();
    void conversionManquee();
    void ouvrir();
    void reessayer();
    void quitterEtEchap();
    void demarrageSuivantSurLeRegistreRetenu();
};

// Each row describes what exists on disk, then what must be found. The values are streamed in the
// order of the columns, and QFETCH retrieves them by name and type: a column added here must be
// added to all the rows at the same position.
void TestAccueil::ordreDeRecherche_data() {
    QTest::addColumn<bool>("argument");      // un fichier nommé sur la ligne de commande
    QTest::addColumn<QString>("dernier");    // "", "present", "absent"
    QTest::addColumn<QString>("programme");  // ce qu'il y a dans le dossier du programme : "", "db", "mdb", "MDB"
    QTest::addColumn<QString>("xdg");        // ce qu'il y a à la place habituelle : "", "db", "mdb"
    QTest::addColumn<bool>("varsXdg");       // XDG_DATA_HOME et XDG_CONFIG_HOME posées
    QTest::addColumn<int>("origine");
    QTest::addColumn<QString>("attendu");    // "argument", "dernier", "programme", "xdg"
    QTest::addColumn<bool>("accueil");

    // The enumeration is stored as int, the type of the column; ordreDeRecherche converts the
    // result in the same way before comparing.
    const int L = int(Origine::LigneDeCommande), D = int(Origine::DernierOuvert), P = int(Origine::DossierProgramme),
              X = int(Origine::DossierDonnees);
    QTest::newRow("argument avant tout") << true << "present" << "db" << "db" << true << L << "argument" << false;
    QTest::newRow("argument même si le registre retenu manque") << true << "absent" << "" << "" << true << L << "argument" << false;
    QTest::newRow("registre retenu") << false << "present" << "" << "db" << true << D << "dernier" << false;
    // The case to compare with « place habituelle » below: the same Transactions.db exists and the
    // same path comes back, but here the welcome window is required, because the remembered
    // register is missing and another must not be opened silently in its place.
    QTest::newRow("registre retenu introuvable : pas d'autre registre") << false << "absent" << "" << "db" << true << X
                                                                         << "xdg" << true;
    QTest::newRow("dossier du programme") << false << "" << "db" << "db" << true << P << "programme" << false;
    // Une copie portable ouvre son propre registre, pas celui retenu d'une autre installation.
    QTest::newRow("dossier du programme avant le registre retenu") << false << "present" << "db" << "db" << true << P
                                                                   << "programme" << false;
    QTest::newRow("dossier du programme, registre retenu introuvable") << false << "absent" << "db" << "" << true << P
                                                                        << "programme" << false;
    QTest::newRow("ancien fichier du programme avant le registre retenu") << false << "present" << "mdb" << "db" << true << P
                                                                          << "programme" << false;
    QTest::newRow("argument avant le dossier du programme") << true << "" << "db" << "" << true << L << "argument" << false;
    // In the rows with an old .mdb file, the expected path is still that of Transactions.db in the
    // same folder: the search returns the place of the register, not the old file, and the welcome
    // window is not asked for.
    QTest::newRow("ancien fichier dans le dossier du programme") << false << "" << "mdb" << "db" << true << P << "programme"
                                                                 << false;
    QTest::newRow("ancien fichier en majuscules") << false << "" << "MDB" << "" << true << P << "programme" << false;
    QTest::newRow("place habituelle") << false << "" << "" << "db" << true << X << "xdg" << false;
    QTest::newRow("ancien fichier à la place habituelle") << false << "" << "" << "mdb" << true << X << "xdg" << false;
    QTest::newRow("rien : l'accueil") << false << "" << "" << "" << true << X << "xdg" << true;
    // With the variables absent, the file is written under home/.local/share/kesmar and must be
    // found there, with the same origin as when XDG_DATA_HOME names the folder.
    QTest::newRow("sans variables XDG : sous HOME") << false << "" << "" << "db" << false << X << "xdg" << false;
    QTest::newRow("sans variables XDG, rien") << false << "" << "" << "" << false << X << "xdg" << true;
}

void TestAccueil::ordreDeRecherche() {
    QFETCH(bool, argument);
    QFETCH(QString, dernier);
    QFETCH(QString, programme);
    QFETCH(QString, xdg);
    QFETCH(bool, varsXdg);
    QFETCH(int, origine);
    QFETCH(QString, attendu);
    QFETCH(bool, accueil);
    Maison m(varsXdg);
    // This file is not created in any row: a path given on the command line must be returned as it
    // is, whether or not it exists.
    const QString nomme = m.d.filePath(QStringLiteral("ailleurs/Mon registre.db"));
    const QString retenu = m.d.filePath(QStringLiteral("clé/Transactions.db"));
    if (dernier == QLatin1String("present")) ecrire(retenu);
    // For « absent », the path is remembered although no file was written there, which is how a
    // register on an unplugged disk looks. For an empty value nothing is remembered at all.
    if (!dernier.isEmpty()) RetenirRegistre(retenu);
    // Guards the account that runs the tests: the settings file must lie inside the temporary
    // configuration folder, otherwise the remembered path would go into real settings.
    QVERIFY(QFileInfo(FichierReglages()).path().startsWith(m.config));
    const QString dansProgramme = m.programme + QStringLiteral("/Transactions.db");
    if (programme == QLatin1String("db")) ecrire(dansProgramme);
    if (programme == QLatin1String("mdb")) ecrire(m.programme + QStringLiteral("/Transactions.mdb"));
    // The whole name is in capitals, not just the extension, so the search has to ignore case for
    // the complete file name.
    if (programme == QLatin1String("MDB")) ecrire(m.programme + QStringLiteral("/TRANSACTIONS.MDB"));
    if (xdg == QLatin1String("db")) ecrire(m.xdg());
    if (xdg == QLatin1String("mdb")) ecrire(QFileInfo(m.xdg()).path() + QStringLiteral("/Transactions.mdb"));

    // The search runs once the disk and the settings are in place. An empty list stands for a
    // start without argument.
    const Emplacement e = TrouverRegistre(argument ? QStringList{nomme} : QStringList{}, m.programme);
    QCOMPARE(int(e.origine), origine);
    const QMap<QString, QString> chemins{{QStringLiteral("argument"), nomme},
                                         {QStringLiteral("dernier"), retenu},
                                         {QStringLiteral("programme"), dansProgramme},
                                         {QStringLiteral("xdg"), m.xdg()}};
    QCOMPARE(e.chemin, chemins[attendu]);
    // Le registre retenu n'est dit introuvable que s'il a été cherché : rien trouvé avant lui.
    const bool cherche = origine == int(Origine::DossierDonnees);
    // The condition covers both tests before the « ? ». With « absent » and the usual place as
    // origin, the remembered path is expected; with « absent » and an argument or a file in the
    // program folder, an empty string is.
    QCOMPARE(e.dernierIntrouvable, dernier == QLatin1String("absent") && cherche ? retenu : QString());
    QCOMPARE(AccueilNecessaire(e), accueil);
}

void TestAccueil::registreRetenu() {
    // Le fichier retenu : dans ~/.config/kesmar/, relu tel quel au démarrage suivant.
    Maison m(false);
    // A fresh home has no settings file yet: the answer is an empty path, not an error.
    QCOMPARE(DernierRegistre(), QString());
    const QString f = m.d.filePath(QStringLiteral("banque/Transactions.db"));
    ecrire(f);
    // The relative path below is resolved against the current folder, which therefore has to be
    // the one containing « banque » before the call.
    QDir::setCurrent(m.d.path());
    RetenirRegistre(QStringLiteral("banque/Transactions.db"));  // relatif : retenu en absolu
    QCOMPARE(FichierReglages(), m.home + QStringLiteral("/.config/kesmar/kesmar.conf"));
    QVERIFY(QFileInfo(FichierReglages()).isFile());
    QCOMPARE(DernierRegistre(), f);
    const Emplacement e = TrouverRegistre({}, m.programme);
    QCOMPARE(e.origine, Origine::DernierOuvert);
    QCOMPARE(e.chemin, f);
}

void TestAccueil::choixEtFocus() {
    Maison m;
    {
        // The inner blocks destroy the first window before the second is built, so the two do not
        // compete for the focus.
        Accueil a(m.xdg());
        QCOMPARE(a.w->windowTitle(), QStringLiteral("Bienvenue dans kesmar"));
        // Without a lost register the button is not created at all: the pointer is null, and must
        // be tested before any use in this mode.
        QVERIFY(a.w->cmdReessayer == nullptr);
        // The focus arrives through the event loop, so the check is repeated until it holds or the
        // delay runs out.
        QTRY_COMPARE(QApplication::focusWidget(), a.w->cmdCreer);
        QVERIFY(a.w->cmdCreer->isDefault());
        // Au clavier : Tab passe d'un choix au suivant, dans l'ordre affiché.
        QCOMPARE(a.w->cmdCreer->nextInFocusChain(), a.w->cmdConvertir);
        QCOMPARE(a.w->cmdConvertir->nextInFocusChain(), a.w->cmdOuvrir);
        QCOMPARE(a.w->cmdOuvrir->nextInFocusChain(), a.w->cmdQuitter);
        for (QPushButton *b : a.w->findChildren<QPushButton *>()) {
            if (!b->isVisible()) continue;
            // The « & » marks the keyboard shortcut and takes no room of its own, so it is removed
            // before measuring. With 20 pixels of margin, a text 100 pixels wide needs a button of
            // at least 120. Buttons on the page not shown were skipped above.
            QVERIFY2(b->fontMetrics().horizontalAdvance(b->text().remove(u'&')) + 20 <= b->width(), qPrintable(b->text()));
        }
    }
    {
        const QString perdu = m.d.filePath(QStringLiteral("disque/Transactions.db"));
        Accueil a(m.xdg(), perdu);
        QVERIFY(a.w->lblMessage->text().contains(
            QStringLiteral("Le registre ouvert la dernière fois, « %1 », est introuvable.").arg(perdu)));
        QVERIFY(a.w->cmdReessayer);
        QTRY_COMPARE(QApplication::focusWidget(), a.w->cmdReessayer);
        // With a lost register the order changes: retrying comes first, then opening another file,
        // and creating moves after them.
        QCOMPARE(a.w->cmdReessayer->nextInFocusChain(), a.w->cmdOuvrir);
        QCOMPARE(a.w->cmdOuvrir->nextInFocusChain(), a.w->cmdCreer);
    }
}

void TestAccueil::creer() {
    Maison m;
    Accueil a(m.xdg());
    QTest::keyClick(a.w->cmdCreer, Qt::Key_Space);
    QCOMPARE(a.w->pages->currentIndex(), 1);
    QCOMPARE(a.w->txtNomCompte->text(), QStringLiteral("Compte chèques"));
    QTRY_COMPARE(QApplication::focusWidget(), a.w->txtNomCompte);
    // Reaching the name page must not write anything; the file appears once the name has been
    // accepted.
    QVERIFY(!QFileInfo::exists(m.xdg()));
    QTest::keyClicks(a.w->txtNomCompte, QStringLiteral("Courant"));  // le nom proposé était sélectionné
    QTest::keyClick(a.w->txtNomCompte, Qt::Key_Return);
    QCOMPARE(a.w->result(), int(QDialog::Accepted));
    QVERIFY(a.boites.boites.empty());
    QCOMPARE(a.w->registre(), m.xdg());
    QCOMPARE(mode(m.xdg()), 0600);
    QCOMPARE(mode(QFileInfo(m.xdg()).path()), 0700);
    // The exact list shows that neither a journal nor a temporary file remains beside the new
    // register.
    QCOMPARE(contenu(QFileInfo(m.xdg()).path()), QStringList{QStringLiteral("Transactions.db")});

    // La fenêtre principale s'ouvre dessus, le compte choisi, prête pour un ajout.
    ModBD bd(a.w->registre());
    BoitesNotees boites;
    frmKesmar principale(bd, boites);
    QVERIFY(principale.Form_Load());
    QCOMPARE(principale.cboCompte->count(), 1);
    // Had the proposed name not been selected, the typed letters would have been added to « Compte
    // chèques » and this comparison would fail.
    QCOMPARE(principale.cboCompte->currentText(), QStringLiteral("Courant"));
    QVERIFY(principale.cmdAjouterTransaction->isEnabled());
    principale.txtMontantTransaction->setText(QStringLiteral("12,5"));
    principale.cmdAjouterTransaction_Click();
    QCOMPARE(boites.dernierTexte(), QStringLiteral("La transaction a bien été enregistrée"));
    QCOMPARE(principale.lblTotalDepots->text(), QStringLiteral("12,5"));
}

void TestAccueil::nomRefuse_data() {
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("cause");
    QTest::newRow("vide") << "" << "le nom du compte ne peut pas être vide";
    QTest::newRow("des espaces") << "   " << "le nom du compte ne peut pas être vide";
    QTest::newRow("tabulation") << "Compte\tjoint"
                                << "le nom du compte ne peut pas contenir de saut de ligne ni de tabulation";
}

// The window must refuse the name with a single box, stay on the name page so that it can be
// corrected, and leave no file behind.
void TestAccueil::nomRefuse() {
    QFETCH(QString, nom);
    QFETCH(QString, cause);
    Maison m;
    Accueil a(m.xdg());
    a.w->cmdCreer_Click();
    a.w->txtNomCompte->setText(nom);
    a.w->cmdCreerRegistre_Click();
    QCOMPARE(a.boites.boites.size(), std::size_t(1));
    QCOMPARE(a.boites.boites[0].titre, QStringLiteral("Erreur"));
    // La phrase du programme suit ce qui n'a pas été fait, sans cause générale ni détail de SQLite.
    QCOMPARE(a.boites.dernierTexte(), QStringLiteral("Le registre n'a pas été créé : %1.").arg(cause));
    QVERIFY(a.w->isVisible());
    QCOMPARE(a.w->pages->currentIndex(), 1);
    QVERIFY(!QFileInfo::exists(m.xdg()));
}

void TestAccueil::creationManquee_data() {
    QTest::addColumn<QString>("cas");
    QTest::newRow("dossier en lecture seule") << "lecture seule";
    QTest::newRow("un fichier à la place du dossier") << "fichier";
}

void TestAccueil::creationManquee() {
    QFETCH(QString, cas);
    Maison m;
    const QString dossier = QFileInfo(m.xdg()).path();
    if (cas == QLatin1String("lecture seule")) {
        // Permissions do not stop root from writing, so the creation would succeed and the case
        // would prove nothing.
        if (::geteuid() == 0) QSKIP("root écrit dans un dossier en lecture seule");
        QVERIFY(QDir().mkpath(dossier));
        QFile::setPermissions(dossier, QFile::ReadOwner | QFile::ExeOwner);
    } else {
        ecrire(m.donnees + QStringLiteral("/kesmar"));  // « kesmar » est un fichier
    }
    Accueil a(m.xdg());
    a.w->cmdCreer_Click();
    // The proposed name is left as it is: being valid, it lets the attempt get as far as the
    // folder, which is what must fail here.
    a.w->cmdCreerRegistre_Click();
    QCOMPARE(a.boites.boites.size(), std::size_t(1));
    QVERIFY2(a.boites.dernierTexte().startsWith(QStringLiteral("Le registre n'a pas été créé : le dossier « ")),
             qPrintable(a.boites.dernierTexte()));
    QVERIFY(a.w->isVisible());
    if (cas == QLatin1String("lecture seule")) {
        QCOMPARE(contenu(dossier), QStringList());
        QFile::setPermissions(dossier, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
        // The file that blocks the way is still there and nothing has been created beside it.
        QCOMPARE(contenu(m.donnees), QStringList{QStringLiteral("kesmar")});
    }
}

void TestAccueil::placeDejaPrise() {
    // Le registre retenu est introuvable mais un autre est à la place habituelle : il n'est
    // jamais remplacé, ni par une création ni par une conversion.
    Maison m;
    ecrire(m.xdg(), "les données de quelqu'un");
    Accueil a(m.xdg(), m.d.filePath(QStringLiteral("disque/Transactions.db")));
    // The dialog would return a usable old file, so a refusal can come from the occupied place and
    // not from a cancelled choice.
    a.choix.reponse = fixture(QStringLiteral("Transactions.mdb"));
    a.w->cmdCreer_Click();
    // Still on the first page: the refusal comes before a name is asked for. The conversion then
    // adds the second box counted below, without the converter having been called.
    QCOMPARE(a.w->pages->currentIndex(), 0);
    a.w->cmdConvertir_Click();
    QCOMPARE(a.boites.boites.size(), std::size_t(2));
    QVERIFY(a.boites.dernierTexte().startsWith(QStringLiteral("Un registre existe déjà dans « %1 »").arg(m.xdg())));
    QVERIFY(a.conv.appels.isEmpty());
    // Reading the content back, rather than testing existence, shows that the file was not
    // replaced by another of the same name.
    QFile f(m.xdg());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("les données de quelqu'un"));
}

void TestAccueil::convertir() {
    Maison m;
    Accueil a(m.xdg());
    a.choix.reponse = QString();  // l'utilisateur renonce : rien
    a.w->cmdConvertir_Click();
    QCOMPARE(a.choix.filtres.size(), 1);
    QVERIFY2(a.choix.filtres[0].contains(QStringLiteral("(*.mdb *.MDB)")), qPrintable(a.choix.filtres[0]));
    QVERIFY(a.conv.appels.isEmpty());
    QVERIFY(a.w->isVisible());

    a.choix.reponse = fixture(QStringLiteral("Transactions.mdb"));
    a.w->cmdConvertir_Click();
    // The chosen file is the source and the usual place the destination. The first, cancelled
    // attempt must not have added anything to this list.
    QCOMPARE(a.conv.appels, (QStringList{fixture(QStringLiteral("Transactions.mdb")), m.xdg()}));
    QCOMPARE(a.w->result(), int(QDialog::Accepted));
    QCOMPARE(a.w->registre(), m.xdg());
    QVERIFY(QFileInfo(m.xdg()).isFile());
    QCOMPARE(mode(QFileInfo(m.xdg()).path()), 0700);
}

void TestAccueil::conversionParLOutil() {
    // Pour de vrai : kesmar-base lancé à part, sa fenêtre de progression, puis le fichier relu.
    Maison m;
    BoitesNotees boites;
    // The real tool replaces the double, which is why the window is built by hand here: Accueil
    // holds a ConvertisseurNote.
    ConvertisseurProcessus conv(QStringLiteral(KESMAR_OUTIL_BASE));
    ChoixNote choix;
    choix.reponse = fixture(QStringLiteral("Transactions.mdb"));
    frmBienvenue w(boites, conv, choix, m.xdg());
    w.show();
    w.cmdConvertir_Click();
    // Checked without waiting: the click returns once the conversion is over, although the work is
    // done in another process.
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(w.registre(), m.xdg());
    ModBD bd(m.xdg());
    QVERIFY(bd.OuvrirBase());
    QVERIFY(!bd.LireComptes().empty());
    QCOMPARE(contenu(QFileInfo(m.xdg()).path()), QStringList{QStringLiteral("Transactions.db")});
}

void TestAccueil::conversionManquee_data() {
    QTest::addColumn<bool>("annulee");
    QTest::addColumn<QString>("titre");
    QTest::addColumn<QString>("texte");  // %1 : l'ancien fichier
    // The message supplied by the converter follows the general sentence after a blank line; the
    // cancelled case below must not show it.
    QTest::newRow("échec") << false << "Erreur" << "La conversion de « %1 » a échoué.\n\nÇa n'a pas marché.";
    // Rien n'a échoué : la boîte ne le dit pas.
    QTest::newRow("annulée") << true << "Information"
                             << "La conversion de « %1 » a été annulée : aucun fichier n'a été créé.";
}

void TestAccueil::conversionManquee() {
    QFETCH(bool, annulee);
    QFETCH(QString, titre);
    QFETCH(QString, texte);
    Maison m;
    Accueil a(m.xdg());
    a.conv.reussir = false;
    a.conv.annulee = annulee;
    a.choix.reponse = fixture(QStringLiteral("Transactions.mdb"));
    a.w->cmdConvertir_Click();
    QCOMPARE(a.boites.boites.size(), std::size_t(1));
    QCOMPARE(a.boites.boites[0].titre, titre);
    QCOMPARE(a.boites.dernierTexte(), texte.arg(fixture(QStringLiteral("Transactions.mdb"))));
    QVERIFY(a.w->isVisible());
    QVERIFY(!QFileInfo::exists(m.xdg()));
}

void TestAccueil::ouvrir() {
    Maison m;
    FichierTest bon;
    const QString mauvais = m.d.filePath(QStringLiteral("notes.db"));
    // The line is 27 bytes long, so 50 copies make 1350, well beyond the 100-byte header of an
    // SQLite file. The refusal thus concerns the content and not a file that is empty or too
    // short.
    ecrire(mauvais, QByteArray("ceci n'est pas un registre\n").repeated(50));
    Accueil a(m.xdg());
    a.choix.reponse = mauvais;
    a.w->cmdOuvrir_Click();
    QVERIFY2(a.choix.filtres.value(0).contains(QStringLiteral("(*.db)")), qPrintable(a.choix.filtres.value(0)));
    QCOMPARE(a.boites.boites.size(), std::size_t(1));
    QVERIFY2(a.boites.dernierTexte().startsWith(QStringLiteral("Le fichier « %1 » ne peut pas être ouvert : ").arg(mauvais)),
             qPrintable(a.boites.dernierTexte()));
    QVERIFY(a.w->isVisible());
    // The same window is used again: a refused file must leave it able to accept a good one.
    a.choix.reponse = bon.chemin();
    a.w->cmdOuvrir_Click();
    QCOMPARE(a.w->result(), int(QDialog::Accepted));
    QCOMPARE(a.w->registre(), bon.chemin());
    // Opening a register elsewhere must not create one at the usual place.
    QVERIFY(!QFileInfo::exists(m.xdg()));
}

void TestAccueil::reessayer() {
    Maison m;
    const QString perdu = m.d.filePath(QStringLiteral("disque/Transactions.db"));
    Accueil a(m.xdg(), perdu);
    QTest::keyClick(a.w->cmdReessayer, Qt::Key_Space);
    QCOMPARE(a.boites.boites.size(), std::size_t(1));
    QVERIFY(a.boites.dernierTexte().contains(QStringLiteral("toujours introuvable")));
    QVERIFY(a.w->isVisible());
    // Le disque rebranché.
    QVERIFY(QDir().mkpath(QFileInfo(perdu).path()));
    // A real database this time, at the very path that was lost: the second attempt must succeed
    // in the same window, without choosing the file again.
    CreerBase(perdu);
    a.w->cmdReessayer_Click();
    QCOMPARE(a.w->result(), int(QDialog::Accepted));
    QCOMPARE(a.w->registre(), perdu);
}

void TestAccueil::quitterEtEchap() {
    Maison m;
    {
        Accueil a(m.xdg());
        a.w->cmdCreer_Click();
        QTest::keyClick(a.w->txtNomCompte, Qt::Key_Escape);  // depuis le nom : retour aux choix
        QVERIFY(a.w->isVisible());
        QCOMPARE(a.w->pages->currentIndex(), 0);
        // Escape has two levels: on the name page it goes back to the choices, on the choices it
        // closes the window as a refusal.
        QTest::keyClick(a.w.get(), Qt::Key_Escape);
        QVERIFY(!a.w->isVisible());
        QCOMPARE(a.w->result(), int(QDialog::Rejected));
    }
    {
        Accueil a(m.xdg());
        a.w->cmdQuitter->click();
        QCOMPARE(a.w->result(), int(QDialog::Rejected));
        QCOMPARE(a.w->registre(), QString());
    }
    // Only the two folders made by Maison remain, so neither the data folder nor the configuration
    // folder was created by opening and leaving the window.
    QCOMPARE(contenu(m.d.path()), (QStringList{QStringLiteral("home"), QStringLiteral("programme")}));
}

void TestAccueil::demarrageSuivantSurLeRegistreRetenu() {
    // Pour de vrai : kesmar ouvert sur un fichier nommé le retient ; le démarrage suivant,
    // sans argument (l'entrée du menu), rouvre ce même fichier, bien qu'un autre registre
    // soit à la place habituelle.
    Maison m;
    QTemporaryDir execution;
    // Set before the program starts, since a child process receives its environment at launch. The
    // test and the program then share a private runtime folder, apart from that of the session.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(execution.path()));
    FichierTest nomme;
    nomme.compte(1, QStringLiteral("Chèques"));
    QVERIFY(QDir().mkpath(QFileInfo(m.xdg()).path()));
    // The decoy: a valid register at the usual place, which the second start would find if the
    // remembered path were ignored.
    CreerBase(m.xdg());
    QProcess p;
    p.start(QStringLiteral(KESMAR_PROGRAMME), {nomme.chemin()});
    // The test reads the settings written by the other process, and repeats the reading until the
    // path appears, for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(DernierRegistre() == nomme.chemin(), 20000);
    QVERIFY(VerrouTenuPar(nomme.chemin(), p.processId()));
    // The program is killed without a chance to run its closing code: the path must have been
    // remembered while it was running, and the lock left by the dead process must not prevent the
    // next start.
    p.kill();
    // The same QProcess is started again below, which requires the first run to be finished.
    QVERIFY(p.waitForFinished(5000));
    p.start(QStringLiteral(KESMAR_PROGRAMME), {});
    // The macro evaluates the expression again at each attempt, with the process number of the
    // second run. Holding the lock is the proof that this register is the one opened.
    QTRY_VERIFY_WITH_TIMEOUT(VerrouTenuPar(nomme.chemin(), p.processId()), 20000);
    QVERIFY(!VerrouTenuPar(m.xdg(), p.processId()));
    p.kill();
    QVERIFY(p.waitForFinished(5000));
}

// Supplies main() with the QApplication that the widgets need, then runs the slots. The .moc file
// is included after it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestAccueil)
#include "tst_accueil.moc"
