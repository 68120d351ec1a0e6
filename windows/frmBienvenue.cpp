// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmBienvenue.h"

#include "modBD.h"
#include "registreNeuf.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace kesmar {

namespace {

// Width in pixels shared by the two wrapped labels. Fixing it lets Qt work out their height, which
// the window's final fixed size depends on.
constexpr int kLargeur = 420;

// Adds the button at the end of the layout, so the order of the calls is the order on screen.
QPushButton *boutonDeChoix(QWidget *parent, QVBoxLayout *l, const QString &texte) {
    auto *b = new QPushButton(texte, parent);
    b->setMinimumHeight(30);
    b->setStyleSheet(QStringLiteral("text-align: left; padding-left: 10px;"));
    l->addWidget(b);
    return b;
}

}  // namespace

QString ChoixFichiersQt::Ouvrir(QWidget *parent, const QString &titre, const QString &filtre) {
    return QFileDialog::getOpenFileName(parent, titre, QDir::homePath(), filtre);
}

frmBienvenue::frmBienvenue(BoitesMessages &boites_, Convertisseur &convertisseur_, ChoixFichiers &choix_,
                           QString registreNeuf, QString dernierIntrouvable, QWidget *parent)
    : QDialog(parent), boites(boites_), convertisseur(convertisseur_), choix(choix_),
      registreNeuf_(std::move(registreNeuf)), dernierIntrouvable_(std::move(dernierIntrouvable)) {
    setWindowTitle(QStringLiteral("Bienvenue dans kesmar"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(18, 14, 18, 14);
    racine->setSpacing(10);
    lblTitre = new QLabel(QStringLiteral("Bienvenue dans kesmar"), this);
    QFont grand = lblTitre->font();
    grand.setPixelSize(16);
    grand.setBold(true);
    lblTitre->setFont(grand);
    racine->addWidget(lblTitre);
    lblMessage = new QLabel(this);
    lblMessage->setWordWrap(true);
    lblMessage->setFixedWidth(kLargeur);
    lblMessage->setText(
        dernierIntrouvable_.isEmpty()
            ? QStringLiteral("kesmar tient le registre de vos comptes bancaires : dépôts, retraits et soldes, "
                             "dans un seul fichier. Aucun registre n'a encore été trouvé. Que voulez-vous faire ?")
            : QStringLiteral("Le registre ouvert la dernière fois, « %1 », est introuvable.\n\nIl se trouve peut-être "
                             "sur un disque débranché ou dans un dossier renommé : rebranchez le disque puis "
                             "réessayez, ou ouvrez le registre là où il est maintenant.")
                  .arg(QDir::toNativeSeparators(dernierIntrouvable_)));
    racine->addWidget(lblMessage);

    pages = new QStackedWidget(this);
    racine->addWidget(pages);

    // ---- les choix
    auto *pageChoix = new QWidget(pages);
    auto *lc = new QVBoxLayout(pageChoix);
    lc->setContentsMargins(0, 4, 0, 0);
    lc->setSpacing(6);
    // From here on, a non-null cmdReessayer means that the last register is missing; the default
    // button and cmdRetour_Click() rely on it.
    if (!dernierIntrouvable_.isEmpty()) cmdReessayer = boutonDeChoix(pageChoix, lc, QStringLiteral("&Réessayer"));
    // « Ouvrir » is created at one of two places, because creation order is display order. With a
    // lost register: Réessayer, Ouvrir, Créer, Convertir, Quitter. On a first start: Créer,
    // Convertir, Ouvrir, Quitter.
    if (cmdReessayer) cmdOuvrir = boutonDeChoix(pageChoix, lc, QStringLiteral("&Ouvrir un registre existant…"));
    cmdCreer = boutonDeChoix(pageChoix, lc, QStringLiteral("&Créer un nouveau registre"));
    cmdConvertir = boutonDeChoix(pageChoix, lc, QStringLiteral("Con&vertir un ancien fichier Access…"));
    if (!cmdReessayer) cmdOuvrir = boutonDeChoix(pageChoix, lc, QStringLiteral("&Ouvrir un registre existant…"));
    lc->addSpacing(6);
    cmdQuitter = boutonDeChoix(pageChoix, lc, QStringLiteral("&Quitter"));
    // Page 0 of the stack. reject() and cmdRetour_Click() use the page numbers, so the two
    // addWidget calls on the stack must keep their order.
    pages->addWidget(pageChoix);

    // ---- le nouveau registre
    auto *pageCreer = new QWidget(pages);
    auto *ln = new QVBoxLayout(pageCreer);
    ln->setContentsMargins(0, 4, 0, 0);
    ln->setSpacing(6);
    lblNomCompte = new QLabel(QStringLiteral("&Nom du premier compte :"), pageCreer);
    ln->addWidget(lblNomCompte);
    txtNomCompte = new QLineEdit(QStringLiteral("Compte chèques"), pageCreer);
    txtNomCompte->setMaxLength(255);
    lblNomCompte->setBuddy(txtNomCompte);
    ln->addWidget(txtNomCompte);
    // Le chemin sur sa propre ligne : coupé au milieu (après « /home/ »), il se lit mal.
    lblOuCree = new QLabel(QStringLiteral("D'autres comptes s'ajoutent ensuite. Le registre sera créé dans :\n« %1 »")
                               .arg(QDir::toNativeSeparators(registreNeuf_)),
                           pageCreer);
    lblOuCree->setWordWrap(true);
    lblOuCree->setFixedWidth(kLargeur);
    ln->addWidget(lblOuCree);
    auto *boutons = new QHBoxLayout;
    boutons->addStretch();
    cmdRetour = new QPushButton(QStringLiteral("Re&tour"), pageCreer);
    cmdCreerRegistre = new QPushButton(QStringLiteral("Créer le &registre"), pageCreer);
    boutons->addWidget(cmdRetour);
    boutons->addWidget(cmdCreerRegistre);
    ln->addLayout(boutons);
    ln->addStretch();
    pages->addWidget(pageCreer);

    // With autoDefault, Enter presses the button that has the focus instead of the default one.
    for (QPushButton *b : findChildren<QPushButton *>()) b->setAutoDefault(true);
    if (cmdReessayer) connect(cmdReessayer, &QPushButton::clicked, this, &frmBienvenue::cmdReessayer_Click);
    connect(cmdCreer, &QPushButton::clicked, this, &frmBienvenue::cmdCreer_Click);
    connect(cmdConvertir, &QPushButton::clicked, this, &frmBienvenue::cmdConvertir_Click);
    connect(cmdOuvrir, &QPushButton::clicked, this, &frmBienvenue::cmdOuvrir_Click);
    // reject() is virtual, so this reaches the override below; the button sits on page 0, where
    // the override really closes the window.
    connect(cmdQuitter, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdCreerRegistre, &QPushButton::clicked, this, &frmBienvenue::cmdCreerRegistre_Click);
    connect(cmdRetour, &QPushButton::clicked, this, &frmBienvenue::cmdRetour_Click);
    connect(txtNomCompte, &QLineEdit::returnPressed, this, &frmBienvenue::cmdCreerRegistre_Click);

    QPushButton *premier = cmdReessayer ? cmdReessayer : cmdCreer;
    premier->setDefault(true);
    premier->setFocus();
    adjustSize();
    // The stack asks for the size of its largest page, so the fixed size suits both and the window
    // does not jump when the page changes.
    setFixedSize(sizeHint());
}

// The title bar's close button comes through here too, since QDialog closes by calling reject():
// on page 1 it goes back to the choices and the window stays open.
void frmBienvenue::reject() {
    if (pages->currentIndex() == 1) {
        cmdRetour_Click();
        return;
    }
    QDialog::reject();
}

// The way every successful choice ends. The path is set before accept(), so registre() is ready as
// soon as the dialog returns.
void frmBienvenue::ouvrir(const QString &chemin) {
    registre_ = chemin;
    accept();
}

// Guard shared by creation and conversion, called before anything is asked of the user. Whatever
// already exists at that path, even a folder, blocks both, so an existing register is not
// overwritten.
bool frmBienvenue::placeLibre() {
    if (!QFileInfo::exists(registreNeuf_)) return true;
    boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                    QStringLiteral("Un registre existe déjà dans « %1 » : il n'est pas remplacé.\n\n"
                                   "Choisissez « Ouvrir un registre existant… » pour l'ouvrir.")
                        .arg(QDir::toNativeSeparators(registreNeuf_)));
    return false;
}

void frmBienvenue::cmdReessayer_Click() {
    // The disk may have been plugged back in while the window was open, so the path is tested
    // again at each click. When it is still missing, the window stays and another choice can be
    // made.
    if (QFileInfo(dernierIntrouvable_).isFile()) {
        ouvrir(dernierIntrouvable_);
        return;
    }
    boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                    QStringLiteral("Le registre « %1 » est toujours introuvable.").arg(QDir::toNativeSeparators(dernierIntrouvable_)));
}

void frmBienvenue::cmdCreer_Click() {
    if (!placeLibre()) return;
    pages->setCurrentIndex(1);
    cmdCreerRegistre->setDefault(true);
    txtNomCompte->setFocus();
    // The proposed name is selected whole: typing replaces it at once.
    txtNomCompte->selectAll();
}

void frmBienvenue::cmdRetour_Click() {
    pages->setCurrentIndex(0);
    (cmdReessayer ? cmdReessayer : cmdCreer)->setDefault(true);
    // The focus returns to the button that opened the page, while the default button is again the
    // first choice of the list.
    cmdCreer->setFocus();
}

void frmBienvenue::cmdCreerRegistre_Click() {
    // CreerRegistre() reports failure by exception. Both handlers stay on the page with the typed
    // name intact, so it can be corrected and tried again; ouvrir() is reached only when nothing
    // was thrown.
    try {
        CreerRegistre(registreNeuf_, txtNomCompte->text());
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Le registre n'a pas été créé"), e);
        txtNomCompte->setFocus();
        return;
    } catch (const Refus &r) {
        // Une phrase du programme (le dossier, le nom) est plus juste que la cause générale.
        AfficherRefus(boites, this, QStringLiteral("Le registre n'a pas été créé"), r);
        txtNomCompte->setFocus();
        return;
    }
    ouvrir(registreNeuf_);
}

void frmBienvenue::cmdConvertir_Click() {
    if (!placeLibre()) return;
    const QString ancien = choix.Ouvrir(this, QStringLiteral("Convertir un ancien fichier Access"),
                                        QStringLiteral("Anciens fichiers Access (*.mdb *.MDB)"));
    if (ancien.isEmpty()) return;
    // The folder is made only after a file has been picked, so giving up in the selector leaves
    // nothing on disk. The chmod that follows asks for access by the owner alone (0700), even for
    // a folder that already existed.
    const QString dossier = QFileInfo(registreNeuf_).absolutePath();
    if (!QFileInfo(dossier).isDir() && !QDir().mkpath(dossier)) {
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("Le dossier « %1 » ne peut pas être créé : rien n'a été converti.")
                            .arg(QDir::toNativeSeparators(dossier)));
        return;
    }
    ::chmod(QFile::encodeName(dossier).constData(), 0700);
    QString message;
    // A cancelled conversion also returns false; DireConversionManquee() tells it apart from a
    // failure. In both cases the welcome window stays open for another choice.
    if (!convertisseur.Convertir(ancien, registreNeuf_, message)) {
        DireConversionManquee(boites, this, convertisseur, ancien, message);
        return;
    }
    // An empty message means there is nothing to report, and the register opens without a box.
    if (!message.isEmpty())
        boites.Afficher(this, BoitesMessages::Icone::Information, QStringLiteral("Information"),
                        QStringLiteral("« %1 » est converti en « %2 ».\n\n%3").arg(ancien, registreNeuf_, message));
    ouvrir(registreNeuf_);
}

void frmBienvenue::cmdOuvrir_Click() {
    const QString chemin = choix.Ouvrir(this, QStringLiteral("Ouvrir un registre existant"),
                                        QStringLiteral("Registres kesmar (*.db);;Tous les fichiers (*)"));
    if (chemin.isEmpty()) return;
    // Le fichier est essayé ici : un mauvais choix se corrige sans quitter l'accueil.
    ModBD essai(chemin);
    // derreniereErreur is cut at « --> »: section(…, 1) keeps what follows the first arrow, so «
    // A-->B » shows « B ».
    if (!essai.OuvrirBase()) {
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("Le fichier « %1 » ne peut pas être ouvert : %2.")
                            .arg(chemin, essai.derniereErreur.section(QStringLiteral("-->"), 1)));
        return;
    }
    // The trial connection is closed before the path is handed on: it served only to prove that
    // the file opens.
    essai.FermerBase();
    ouvrir(chemin);
}

}  // namespace kesmar
