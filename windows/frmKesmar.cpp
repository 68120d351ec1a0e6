// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmKesmar.h"

#include "avancement.h"
#include "categorieSaisie.h"
#include "frmBudget.h"
#include "frmComptesCategories.h"
#include "frmExporter.h"
#include "frmImporterReleve.h"
#include "demarrage.h"
#include "frmPeriodiques.h"
#include "frmPeriodiquesDues.h"
#include "frmRapprochement.h"
#include "frmRecherche.h"
#include "frmReglesCategories.h"
#include "frmTransactions.h"
#include "isolement.h"
#include "moduleGraphiques.h"
#include "sauvegarde.h"
#include "virements.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace kesmar {

namespace {

// Un grand montant ne tient pas à la taille normale : la police rétrécit pour le montrer
// en entier, et l'infobulle le répète.
void ecrireMontant(QLabel *l, const QString &texte) {
    // Start from the application font each time, not from the label's current one, so a label
    // shrunk for a long amount returns to full size when a shorter one follows. The loop below
    // steps down one pixel at a time and stops at 7, even if the text is still too wide.
    QFont f = QApplication::font(l);
    // The 4 pixels keep the digits off the edges of the label.
    const int largeur = l->contentsRect().width() - 4;
    while (f.pixelSize() > 7 && QFontMetrics(f).horizontalAdvance(texte) > largeur) f.setPixelSize(f.pixelSize() - 1);
    l->setFont(f);
    l->setText(texte);
    // Compare with the normal size to know whether the loop shrank anything. If it did not, the
    // empty string removes a tooltip left by an earlier, longer amount.
    l->setToolTip(f.pixelSize() < QApplication::font(l).pixelSize() ? texte : QString());
}

// Attente d'une copie du jour pas encore lancée, par pas de 100 ms, au plus 5 s.
constexpr int kAttentesMax = 50;

}  // namespace

// Builds the widgets and their connections but reads no account, category or total: the selectors
// stay empty until Form_Load. bd and boites are kept by reference and must outlive the window.
frmKesmar::frmKesmar(ModBD &bd_, BoitesMessages &boites_, QWidget *parent)
    : QMainWindow(parent), dossierModules(DossierModules(QApplication::applicationDirPath())), bd(bd_), boites(boites_) {
    setWindowTitle(QStringLiteral("Transactions bancaires"));
    // CustomizeWindowHint drops the default decorations, so only the hints listed here apply. No
    // maximize hint is given, in keeping with the fixed size set at the end of the constructor.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    mnuOutils = menuBar()->addMenu(QStringLiteral("Outils"));
    mnuListerTransactions = mnuOutils->addAction(QStringLiteral("Lister transactions"));
    connect(mnuListerTransactions, &QAction::triggered, this, &frmKesmar::mnuListerTransactions_Click);
    // Une entrée par ajout ; chacune reste cachée tant que sa fenêtre n'existe pas.
    const auto entree = [this](const QString &texte, void (frmKesmar::*slot)()) {
        QAction *a = mnuOutils->addAction(texte);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // The letter after & is the keyboard shortcut within the menu. These entries use h, C, l, I,
    // E, R, O, G and B, all different; a new entry needs a letter not yet taken, or the key would
    // no longer trigger one entry directly.
    mnuRechercher = entree(QStringLiteral("Rec&hercher…"), &frmKesmar::mnuRechercher_Click);
    mnuComptesCategories = entree(QStringLiteral("&Comptes et catégories…"), &frmKesmar::mnuComptesCategories_Click);
    mnuReglesCategories = entree(QStringLiteral("Règ&les de catégories…"), &frmKesmar::mnuReglesCategories_Click);
    mnuImporterReleve = entree(QStringLiteral("&Importer un relevé…"), &frmKesmar::mnuImporterReleve_Click);
    mnuExporter = entree(QStringLiteral("&Exporter…"), &frmKesmar::mnuExporter_Click);
    mnuRapprocher = entree(QStringLiteral("&Rapprocher un compte…"), &frmKesmar::mnuRapprocher_Click);
    mnuPeriodiques = entree(QStringLiteral("&Opérations périodiques…"), &frmKesmar::mnuPeriodiques_Click);
    mnuGraphiques = entree(QStringLiteral("&Graphiques…"), &frmKesmar::mnuGraphiques_Click);
    mnuBudget = entree(QStringLiteral("&Budget…"), &frmKesmar::mnuBudget_Click);

    auto *client = new QWidget(this);
    client->setFixedSize(Twips(0, 0, 7845, 4455).size());
    setCentralWidget(client);

    // ---- cadre de saisie
    Frame1 = new QGroupBox(QStringLiteral("Entrer une transaction"), client);
    Frame1->setGeometry(Twips(240, 120, 4695, 4215));
    Label2 = Etiquette(Frame1, QStringLiteral("Date :"), Twips(120, 360, 855, 375));
    txtDateTransaction = new QLineEdit(Frame1);
    txtDateTransaction->setGeometry(Twips(960, 360, 1695, 285));
    // Ten characters are exactly a date in the expected form: 4 + 1 + 2 + 1 + 2.
    txtDateTransaction->setMaxLength(10);
    txtDateTransaction->setToolTip(QStringLiteral("AAAA-MM-JJ"));
    Label3 = Etiquette(Frame1, QStringLiteral("Détails :"), Twips(120, 720, 855, 255));
    Label6 = Etiquette(Frame1, QStringLiteral("(optionnel)"), Twips(120, 960, 855, 255));
    txtDetailsTransaction = new QPlainTextEdit(Frame1);
    txtDetailsTransaction->setGeometry(Twips(960, 720, 3615, 1245));
    txtDetailsTransaction->setToolTip(QStringLiteral("Informations sur la transaction (optionnel)"));
    // Without this, Tab would insert a tab character in the details and the tab order set below
    // would stop here.
    txtDetailsTransaction->setTabChangesFocus(true);
    Label4 = Etiquette(Frame1, QStringLiteral("Type de transaction :"), Twips(120, 2160, 1935, 255));
    optDepot = new QRadioButton(QStringLiteral("Dépôt"), Frame1);
    optDepot->setGeometry(Twips(1080, 2400, 735, 255));
    // Checked before optRetrait is created and before anything is connected. The two buttons share
    // Frame1 as parent, so Qt makes them exclusive and the form starts on a deposit.
    optDepot->setChecked(true);
    optRetrait = new QRadioButton(QStringLiteral("Retrait"), Frame1);
    optRetrait->setGeometry(Twips(2280, 2400, 855, 255));
    Label1 = Etiquette(Frame1, QStringLiteral("Montant :"), Twips(120, 2760, 855, 255));
    txtMontantTransaction = new QLineEdit(QStringLiteral("0"), Frame1);
    txtMontantTransaction->setGeometry(Twips(1080, 2760, 855, 285));
    txtMontantTransaction->setAlignment(Qt::AlignRight);
    Label5 = Etiquette(Frame1, QStringLiteral("$"), Twips(1965, 2800, 135, 255));
    cboCompte = new QComboBox(Frame1);
    cboCompte->setGeometry(Twips(2280, 2760, 2295, 315));
    Label18 = Etiquette(Frame1, QStringLiteral("Catégorie :"), Twips(120, 3240, 855, 255));
    cboCategorie = new QComboBox(Frame1);
    cboCategorie->setGeometry(Twips(1080, 3240, 3495, 315));
    cmdAjouterTransaction = Bouton(Frame1, QStringLiteral("&Ajouter"), Twips(3600, 3720, 975, 375));
    cmdAjouterTransaction->setToolTip(QStringLiteral("Ajoute la transaction à la base de données"));
    // Sur la ligne du bouton, à sa gauche (de 120 twips au bouton), centrés sur sa hauteur ;
    // l'étiquette est plus large que les autres : son texte est plus long.
    Label19 = Etiquette(Frame1, QStringLiteral("Virement vers :"), Twips(120, 3780, 1125, 255));
    cboVirementVers = new QComboBox(Frame1);
    cboVirementVers->setGeometry(Twips(1260, 3750, 2220, 315));
    cboVirementVers->setToolTip(QStringLiteral("Compte qui reçoit le retrait (un virement entre vos comptes)"));
    // Only a withdrawal can be sent to another account, so the destination selector follows
    // optRetrait. Disabling it does not clear it: cmdAjouterTransaction_Click tests optRetrait
    // again before using the account.
    const auto suivreType = [this] {
        Label19->setEnabled(optRetrait->isChecked());
        cboVirementVers->setEnabled(optRetrait->isChecked());
    };
    // toggled fires both when the button is checked and when it is unchecked, so this one
    // connection also covers the move back to a deposit.
    connect(optRetrait, &QRadioButton::toggled, this, suivreType);
    // No toggle has happened yet, so the first state (deposit, selector disabled) must be applied
    // by hand.
    suivreType();

    // ---- panneau des montants
    Frame2 = new QGroupBox(QStringLiteral("Montants en kesmar"), client);
    Frame2->setGeometry(Twips(5160, 120, 2535, 4215));
    Label16 = Etiquette(Frame2, QStringLiteral("Depuis :"), Twips(120, 240, 615, 255));
    lblDateFirstTransaction = Etiquette(Frame2, kDateVide, Twips(840, 240, 1575, 255));
    Line1 = new QFrame(Frame2);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    // The position and width are converted from twips, but the height is a plain 2 pixels, enough
    // for the sunken line.
    Line1->setGeometry(QRect(Twips(120, 500, 0, 0).topLeft(), QSize(Twips(0, 0, 2280, 0).width(), 2)));
    Label8 = Etiquette(Frame2, QStringLiteral("Total dépôts :"), Twips(120, 720, 1095, 255));
    lblTotalDepots = Etiquette(Frame2, QString(), Twips(1200, 720, 1095, 255), true);
    Label12 = Etiquette(Frame2, QStringLiteral("$"), Twips(2320, 750, 135, 255));
    Label10 = Etiquette(Frame2, QStringLiteral("Total retraits :"), Twips(120, 1080, 1095, 255));
    lblTotalRetraits = Etiquette(Frame2, QString(), Twips(1200, 1080, 1095, 255), true);
    Label14 = Etiquette(Frame2, QStringLiteral("$"), Twips(2320, 1110, 135, 255));
    Label11 = Etiquette(Frame2, QStringLiteral("Nb dépôts :"), Twips(120, 1560, 975, 255));
    lblNbDepots = Etiquette(Frame2, QString(), Twips(1200, 1560, 1095, 255), true);
    Label13 = Etiquette(Frame2, QStringLiteral("Nb retraits :"), Twips(120, 1920, 1095, 255));
    lblNbRetraits = Etiquette(Frame2, QString(), Twips(1200, 1920, 1095, 255), true);
    Label7 = Etiquette(Frame2, QStringLiteral("Total restant :"), Twips(120, 2400, 1095, 255));
    lblTotalRestant = Etiquette(Frame2, QString(), Twips(1200, 2400, 1095, 255), true);
    Label9 = Etiquette(Frame2, QStringLiteral("$"), Twips(2320, 2430, 135, 255));
    Label17 = Etiquette(Frame2, QStringLiteral("Total des comptes :"), Twips(120, 3120, 1095, 495));
    Label17->setWordWrap(true);
    lblTotalDesComptes = Etiquette(Frame2, QString(), Twips(1200, 3240, 1095, 255), true);
    Label15 = Etiquette(Frame2, QStringLiteral("$"), Twips(2320, 3270, 135, 255));

    // Ordre de tabulation : les deux sélecteurs viennent après le bouton.
    // Un long travail fait dans une écriture (l'appris refait) se voit dans une boîte.
    bd.avancementLong = AvancementDansUneBoite(this);
    // If the database was already open before this window existed, its connection is given the
    // progress function here.
    if (bd.estConnecte()) bd.base().avancement = bd.avancementLong;
    // Les détails tapés proposent la catégorie (jamais par-dessus celle que l'utilisateur a choisie).
    categorieSaisie = new CategorieSaisie(bd, txtDetailsTransaction, optDepot, txtMontantTransaction, cboCompte,
                                          cboCategorie, this);

    // The order in which Tab visits the fields. It differs from the order of creation, so a new
    // input field must be added to this array at its place.
    QWidget *ordre[] = {txtDateTransaction,    txtDetailsTransaction, optDepot,    optRetrait,
                        txtMontantTransaction, cmdAjouterTransaction, cboCompte,   cboCategorie, cboVirementVers};
    // Links each widget to the next: 9 widgets give 8 links, i going from 0 to 7. Testing i + 1
    // keeps ordre[i + 1] inside the array.
    for (std::size_t i = 0; i + 1 < std::size(ordre); ++i) setTabOrder(ordre[i], ordre[i + 1]);
    // Only the details box changes policy: StrongFocus accepts Tab and click but not the wheel.
    // The others are given back the policy they already have.
    for (QWidget *w : ordre) w->setFocusPolicy(w == txtDetailsTransaction ? Qt::StrongFocus : w->focusPolicy());
    txtDateTransaction->setFocus();

    // Fires on any change of the current entry, made by the user or by code. Code that refills
    // cboCompte therefore blocks its signals and leaves the totals to its caller.
    connect(cboCompte, &QComboBox::currentIndexChanged, this, &frmKesmar::cboCompte_Click);
    connect(cmdAjouterTransaction, &QPushButton::clicked, this, &frmKesmar::cmdAjouterTransaction_Click);

    adjustSize();
    // Taken after the menu bar and the fixed-size client are in place, so the hint counts both.
    setFixedSize(sizeHint());
}

// Defined here, where the included headers give the complete window types that the unique_ptr
// members need in order to delete them.
frmKesmar::~frmKesmar() = default;

// Opens the database, fills the selectors and shows the first totals. Returns false, after telling
// the user why, if the file cannot be opened or its lists cannot be read. A failure in the totals
// alone is reported by AfficherTotaux and still returns true.
bool frmKesmar::Form_Load() {
    bd.modificationsFaites = false;
    txtDateTransaction->setText(DateDuJour());
    if (!bd.OuvrirBase()) {
        // Keeps what follows the first "-->" in the error text: "A-->B" gives "B". Without that
        // separator the cause is empty.
        const QString cause = bd.derniereErreur.section(QStringLiteral("-->"), 1);
        boites.Afficher(nullptr, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("Le fichier de données « %1 » ne peut pas être ouvert : %2.")
                            .arg(bd.cheminBase, cause));
        return false;
    }
    try {
        // Au chargement : le premier compte et l'entrée vide, choisis sans Click (le panneau
        // n'est calculé qu'une fois, plus bas).
        {
            // Emptying both lists first leaves RemplirSelecteurs no earlier choice to restore, so
            // it falls back to position 0. The blocker ends with this block; RemplirSelecteurs
            // then sets its own.
            const QSignalBlocker bloque(cboCompte);
            cboCompte->clear();
            cboCategorie->clear();
        }
        RemplirSelecteurs();
    } catch (const ErreurBD &e) {
        boites.Afficher(nullptr, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("Le fichier de données « %1 » ne peut pas être lu : %2.")
                            .arg(bd.cheminBase, ExpliquerErreur(e)));
        return false;
    } catch (const Refus &r) {
        boites.Afficher(nullptr, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("Le fichier de données « %1 » ne peut pas être lu : %2.").arg(bd.cheminBase, r.phrase()));
        return false;
    }
    if (cboCompte->count() == 0) cmdAjouterTransaction->setEnabled(false);
    if (cboCategorie->count() > 0) cboCategorie->setCurrentIndex(0);
    // The single calculation at load: the signals were blocked while the lists were filled, so
    // cboCompte_Click has not run.
    AfficherTotaux();
    return true;
}

// Refills the account, category and transfer selectors and keeps the user's choices where the
// entries still exist. Read errors go up to the caller as ErreurBD or Refus. It does not
// recalculate the totals when accounts remain: the caller must follow with AfficherTotaux or
// ApresEcriture.
void frmKesmar::RemplirSelecteurs() {
    // Tout est lu avant de toucher aux sélecteurs : un échec les laisse tels quels.
    const auto comptes = bd.LireComptes();
    const auto categories = bd.LireCategories();
    // The choice is remembered by id because positions move when entries are added, removed or
    // renamed. The separate flag tells "nothing selected" from an entry whose id is 0, such as the
    // blank category.
    const bool aCompteAvant = cboCompte->currentIndex() >= 0;
    const int compteAvant = aCompteAvant ? cboCompte->currentData().toInt() : 0;
    const bool aCategorieAvant = cboCategorie->currentIndex() >= 0;
    const int categorieAvant = aCategorieAvant ? cboCategorie->currentData().toInt() : 0;
    // Held until the method returns. Otherwise clear, the first addItem and setCurrentIndex would
    // each be able to start cboCompte_Click on a half-filled list.
    const QSignalBlocker bloqueCompte(cboCompte), bloqueCategorie(cboCategorie);
    cboCompte->clear();
    cboCategorie->clear();
    bd.tabIdCompte.clear();
    int posCompte = 0;
    for (const Entree &e : comptes) {
        // count() read before addItem is the index this entry is about to get. With ids 3, 7, 9
        // and 7 selected, removing 3 leaves 7, 9: 7 is met when count() is 0, so posCompte is 0.
        // If the old account is gone, posCompte stays 0 and the first account is chosen.
        if (aCompteAvant && e.id == compteAvant) posCompte = cboCompte->count();
        cboCompte->addItem(e.nom, e.id);
        bd.tabIdCompte.push_back(e.id);
    }
    bd.tabIdCategorie.clear();
    int posCategorie = 0;
    if (!categories.empty()) {
        // The blank entry carries id 0, which is what a transaction added without a category
        // passes on. It exists only when there is at least one real category, and tabIdCategorie
        // receives the same 0 so that its positions match the selector.
        cboCategorie->addItem(QStringLiteral(" "), 0);
        bd.tabIdCategorie.push_back(0);
        for (const Entree &e : categories) {
            if (aCategorieAvant && e.id == categorieAvant) posCategorie = cboCategorie->count();
            cboCategorie->addItem(e.nom, e.id);
            bd.tabIdCategorie.push_back(e.id);
        }
    }
    cboCompte->setCurrentIndex(comptes.empty() ? -1 : posCompte);
    cboCategorie->setCurrentIndex(categories.empty() ? -1 : posCategorie);
    // Also enables the button again when a first account has just been created.
    cmdAjouterTransaction->setEnabled(!comptes.empty());
    remplirVirementVers(comptes);
    if (comptes.empty()) {
        // Plus aucun compte : le panneau ne montre plus les chiffres d'un compte disparu.
        for (QLabel *l : {lblTotalDepots, lblTotalRetraits, lblTotalRestant, lblNbDepots, lblNbRetraits, lblTotalDesComptes})
            ecrireMontant(l, QString());
        lblDateFirstTransaction->setText(kDateVide);
    }
}

// Entry 0 is empty, with id 0, and means no transfer; accounts start at index 1. The list includes
// the account selected in cboCompte, so choosing the same one twice is refused when the
// transaction is added, not here.
void frmKesmar::remplirVirementVers(const std::vector<Entree> &comptes) {
    // Index 0 is the empty entry and -1 an empty list; both give 0, so pos stays on "no transfer".
    // It also stays there if the account chosen before has disappeared: the destination never
    // slides to another account.
    const int avant = cboVirementVers->currentIndex() > 0 ? cboVirementVers->currentData().toInt() : 0;
    const QSignalBlocker bloque(cboVirementVers);
    cboVirementVers->clear();
    cboVirementVers->addItem(QString(), 0);
    int pos = 0;
    for (const Entree &e : comptes) {
        if (avant != 0 && e.id == avant) pos = cboVirementVers->count();
        cboVirementVers->addItem(e.nom, e.id);
    }
    cboVirementVers->setCurrentIndex(pos);
}

void frmKesmar::AfficherTotaux() {
    const int p = cboCompte->currentIndex();
    if (p < 0) return;  // aucun compte : le panneau reste tel quel
    try {
        // All the figures come from one call made before any label is touched, so if the read
        // fails the panel keeps its previous figures as a whole.
        const Totaux t = bd.LireTotaux(cboCompte->itemData(p).toInt());
        ecrireMontant(lblTotalDepots, TexteTotal(t.totalDepots, t.depotsExacts));
        ecrireMontant(lblTotalRetraits, TexteTotal(t.totalRetraits, t.retraitsExacts));
        ecrireMontant(lblTotalRestant, TexteMonnaie(t.totalRestant));
        ecrireMontant(lblNbDepots, QString::number(t.nbDepots));
        ecrireMontant(lblNbRetraits, QString::number(t.nbRetraits));
        ecrireMontant(lblTotalDesComptes, TexteTotal(t.totalDesComptes, t.desComptesExacts));
        lblDateFirstTransaction->setText(t.datePremiereTransaction);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les montants n'ont pas pu être calculés"), e);
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les montants n'ont pas pu être calculés"), r);
    }
}

void frmKesmar::cboCompte_Click() { AfficherTotaux(); }

// Checks the form, then writes either one transaction or a transfer. The checks do not stop at the
// first problem: each one replaces message, so with a bad date and an amount of 0 the user sees
// the one about the amount.
void frmKesmar::cmdAjouterTransaction_Click() {
    const int p = cboCompte->currentIndex();
    if (p < 0) return;
    // Chaque sélecteur porte les ids de ses propres entrées : l'id enregistré est celui du nom affiché.
    const int idCompte = cboCompte->itemData(p).toInt();
    // No selection, as when there are no categories, becomes 0, the same value as the blank entry.
    const int idCategorie = cboCategorie->currentIndex() < 0 ? 0 : cboCategorie->currentData().toInt();

    QString message;
    bool ok = true;
    const QString dateTexte = txtDateTransaction->text();
    if (!DateValide(dateTexte)) {
        message = QStringLiteral("La date n'est pas valide");
        ok = false;
    }
    const QString details = txtDetailsTransaction->toPlainText();
    const QString typeTransaction = optDepot->isChecked() ? kDepot : kRetrait;
    double montant = 0;
    // montant is compared with 0 only once the text has been read as a number, so unreadable text
    // gets the "not numeric" message and not the one about 0.
    if (!LireMontant(txtMontantTransaction->text(), montant)) {
        message = QStringLiteral("Le montant n'est pas numérique");
        ok = false;
    } else if (montant == 0) {
        message = QStringLiteral("Le montant ne peut être de 0$");
        ok = false;
    }
    // Un retrait avec un compte dans « Virement vers : » : le dépôt sur ce compte va avec.
    const int idVers = optRetrait->isChecked() && cboVirementVers->currentIndex() > 0
                           ? cboVirementVers->currentData().toInt()
                           : 0;
    // idVers is 0 unless a withdrawal has a real destination; an account left in the disabled
    // selector during a deposit does not count. With a withdrawal from account 3 and destination 3
    // the entry is refused; with destination 5 it goes on as a transfer.
    if (idVers != 0 && idVers == idCompte) {
        message = QStringLiteral("Un virement va d'un compte à un autre : choisissez dans « Virement vers : » un autre "
                                 "compte que celui du retrait.");
        ok = false;
    }
    if (!ok) {
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"), message);
        return;
    }
    try {
        // A transfer needs no typeTransaction: it is always a withdrawal from idCompte to idVers.
        // If either call throws, the method stops before any refresh or success message.
        if (idVers != 0) AjouterVirement(bd, dateTexte, details, montant, idCompte, idVers, idCategorie);
        else bd.AjouterTransaction(dateTexte, details, typeTransaction, montant, idCompte, idCategorie);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("La transaction n'a pas été enregistrée"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("La transaction n'a pas été enregistrée"), r);
        return;
    }
    // Refresh before the message box, so the panel behind it already shows the new totals.
    ApresEcriture();
    boites.Afficher(this, BoitesMessages::Icone::Information, QStringLiteral("Information"),
                    idVers != 0 ? QStringLiteral("Le virement vers « %1 » a bien été enregistré")
                                      .arg(cboVirementVers->currentText())
                                : QStringLiteral("La transaction a bien été enregistrée"));
}

// The common end of every write made from this window. Other windows receive it as a callback, and
// donneesModifiees then reaches the search, chart and budget windows. The transaction list does
// not listen to that signal, which is why the import refreshes it separately.
void frmKesmar::ApresEcriture() {
    AfficherTotaux();
    emit donneesModifiees();
}

// ---------------------------------------------------------------- Outils : les ajouts

void frmKesmar::mnuRechercher_Click() {
    // A window already on screen is only brought forward, so its current search is not restarted.
    if (frmCherche && frmCherche->isVisible()) {
        frmCherche->raise();
        frmCherche->activateWindow();
        return;
    }
    if (!frmCherche) {
        // Sans propriétaire, comme la liste : les deux fenêtres restent utilisables.
        frmCherche = std::make_unique<frmRecherche>(bd, boites, [this] { ApresEcriture(); });
        connect(this, &frmKesmar::donneesModifiees, frmCherche.get(), &frmRecherche::donneesModifiees);
    }
    // A closed search window is kept and reused. Form_Load therefore runs at each reopening, while
    // the connection above is made only once, when the window is created.
    frmCherche->show();
    frmCherche->txtMots->setFocus();
    frmCherche->Form_Load();
}

void frmKesmar::mnuComptesCategories_Click() {
    frmComptesCategories dialogue(bd, boites, this);
    // Des transactions rapprochées qui changent de compte : la question d'abord.
    dialogue.avantDeplacement = [this, &dialogue](const Deplacement &d) {
        // dialogue is captured by reference. This holds because the callback belongs to the dialog
        // itself and both live until this method ends. The dialog is also the parent of the
        // question.
        return AccepterDeplacementRapproche(bd, boites, &dialogue, d);
    };
    if (!dialogue.Form_Load()) return;
    dialogue.exec();
    if (!dialogue.modificationsFaites()) return;
    try {
        // If the reread fails, the selectors keep their old entries. ApresEcriture still follows,
        // because the changes are already written and the other windows must hear of them.
        RemplirSelecteurs();
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les comptes et les catégories n'ont pas pu être relus"), e);
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les comptes et les catégories n'ont pas pu être relus"), r);
    }
    ApresEcriture();
}

void frmKesmar::mnuImporterReleve_Click() {
    const QString chemin = QFileDialog::getOpenFileName(
        this, QStringLiteral("Importer un relevé"), QString(),
        QStringLiteral("Relevés bancaires (*.ofx *.qfx *.qif *.csv *.txt);;Tous les fichiers (*)"));
    // An empty path means the user cancelled the file dialog.
    if (chemin.isEmpty()) return;
    const int p = cboCompte->currentIndex();
    // Le relevé est lu par l'enfant : une faute de libofx ou de libcsv n'atteint pas cette fenêtre.
    const QString outil = releves::OutilLecteur(QApplication::applicationDirPath());
    // outil is captured by value: the import window keeps a copy of this function and calls it
    // again when a setting changes for a CSV or QIF file.
    const LecteurReleve lecteur = [outil](const QString &c, const releves::Options &o) {
        return releves::LireReleveIsole(outil, c, o);
    };
    // Account id 0 stands for "no account selected". False means that nothing was written, so
    // there is nothing to refresh.
    if (!ImporterReleveDepuis(this, bd, boites, chemin, p < 0 ? 0 : cboCompte->itemData(p).toInt(), lecteur)) return;
    ApresEcriture();
    // Une liste ouverte montre les lignes importées.
    if (frmListe && frmListe->isVisible() && frmListe->cboAnnees->currentIndex() >= 0)
        frmListe->ListerTransactions(frmListe->cboAnnees->currentText().toInt(), frmListe->txtFiltre->text());
}

void frmKesmar::mnuExporter_Click() {
    // Modale pour toute l'application : rien ne change dans le fichier pendant l'export.
    DialoguesFichierQt dialogues;
    frmExporter fenetre(bd, boites, dialogues, this);
    if (fenetre.Form_Load()) fenetre.exec();
}

void frmKesmar::mnuRapprocher_Click() {
    const int p = cboCompte->currentIndex();
    // The window starts on the account shown here, or 0 if there is none. It gets ApresEcriture as
    // a callback so that its own writes update the panel.
    frmRapprochement fenetre(bd, boites, p < 0 ? 0 : cboCompte->itemData(p).toInt(), [this] { ApresEcriture(); }, this);
    if (fenetre.Form_Load()) fenetre.exec();
}

void frmKesmar::mnuReglesCategories_Click() {
    frmReglesCategories fenetre(bd, boites, [this] { ApresEcriture(); }, this);
    if (fenetre.Form_Load()) fenetre.exec();
}

void frmKesmar::mnuPeriodiques_Click() { OuvrirPeriodiques(bd, boites, this, [this] { ApresEcriture(); }); }

void frmKesmar::mnuGraphiques_Click() {
    // Le module (Qt Charts, Qt Svg) n'est chargé qu'ici, la première fois.
    if (!moduleGraphiques) moduleGraphiques = std::make_unique<ModuleGraphiques>(dossierModules);
    QString erreur;
    // On failure the factory is null and erreur holds the sentence shown to the user. The module
    // object stays in a member, so later clicks reuse it, and fabrique is kept by the connection
    // below.
    FabriqueGraphiques *fabrique = moduleGraphiques->Fabrique(erreur);
    if (!fabrique) {
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"), erreur);
        return;
    }
    // A chart window already visible is recalculated but keeps its account; the account of the
    // main window is applied only when it is opened.
    if (frmGraph && frmGraph->isVisible()) {
        frmGraph->raise();
        frmGraph->activateWindow();
        fabrique->Actualiser(frmGraph.get());
        return;
    }
    if (!frmGraph) {
        // Sans propriétaire, comme la liste : les deux fenêtres restent utilisables.
        frmGraph.reset(fabrique->NouvelleFenetre(bd, boites));
        // frmGraph is the context object, so the connection ends with that window. A hidden window
        // skips the work, since being shown makes it calculate again.
        connect(this, &frmKesmar::donneesModifiees, frmGraph.get(), [this, fabrique] {
            if (frmGraph->isVisible()) fabrique->Actualiser(frmGraph.get());
        });
    }
    const int p = cboCompte->currentIndex();
    fabrique->ChoisirCompte(frmGraph.get(), p < 0 ? 0 : cboCompte->itemData(p).toInt());
    frmGraph->show();  // l'apparition calcule
}

void frmKesmar::mnuBudget_Click() {
    if (frmBud && frmBud->isVisible()) {
        frmBud->raise();
        frmBud->activateWindow();
        // Bringing the budget forward also recalculates it, because show(), which normally does
        // so, is not called on this path.
        frmBud->Actualiser();
        return;
    }
    if (!frmBud) {
        // Sans propriétaire, comme la liste : les deux fenêtres restent utilisables.
        frmBud = std::make_unique<frmBudget>(bd, boites, [this] { ApresEcriture(); });
        connect(this, &frmKesmar::donneesModifiees, frmBud.get(), [this] {
            if (frmBud->isVisible()) frmBud->Actualiser();
        });
    }
    frmBud->show();  // l'apparition calcule
}

void frmKesmar::mnuListerTransactions_Click() {
    // Unlike the search, chart and budget windows, the list is built anew at each opening.
    // Replacing the unique_ptr deletes the previous hidden one, and Qt drops its connections with
    // it.
    if (frmListe && frmListe->isVisible()) {
        frmListe->raise();
        frmListe->activateWindow();
        return;
    }
    // Sans propriétaire : les deux fenêtres restent utilisables.
    frmListe = std::make_unique<frmTransactions>(bd, boites, [this] { ApresEcriture(); });
    // Une modification faite dans la liste : le panneau attend sa fermeture, les graphiques non.
    connect(frmListe.get(), &frmTransactions::transactionModifiee, this, &frmKesmar::donneesModifiees);
    frmListe->show();
    frmListe->Form_Load();
}

void frmKesmar::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Show events also come when the window is restored after being minimized. The flag centres it
    // only the first time, so it then stays where the user put it.
    if (!centree) {
        centree = true;
        CentrerSurEcran(this);
    }
}

void frmKesmar::closeEvent(QCloseEvent *event) {
    // Fin du programme : les autres fenêtres ferment avec elle, sans rien exécuter d'autre.
    if (frmListe) frmListe->fermerSansDecharger();
    // These windows have no parent, so Qt does not close them along with this one. They must close
    // before FermerBase, because they work on the same bd.
    if (frmCherche) frmCherche->close();
    if (frmGraph) frmGraph->close();
    if (frmBud) frmBud->close();
    bd.FermerBase();
    event->accept();
    // Ends the event loop explicitly, so the end of the program does not depend on which
    // parentless windows remain.
    QApplication::quit();
}

// ---------------------------------------------------------------- opérations périodiques

void OuvrirPeriodiques(ModBD &bd, BoitesMessages &boites, QWidget *parent, const std::function<void()> &apresEcriture) {
    // The date is taken once and used for both steps, so passing midnight with the window open
    // does not change the day in between.
    const QDate jour = QDate::currentDate();
    bool modifiee = false;
    {
        // The inner block destroys this window before the due operations are proposed. modifiee is
        // therefore copied out while the window still exists.
        frmPeriodiques fenetre(bd, boites, jour, parent);
        fenetre.Form_Load();
        fenetre.exec();
        modifiee = fenetre.modifiee();
    }
    if (modifiee) ProposerPeriodiquesDues(bd, boites, parent, apresEcriture, jour);
}

// Waits for the daily copy, then proposes the due periodic operations once. As a child of fenetre
// it is deleted with it; bd, boites and sauvegarde are references and must live as long.
AttentePeriodiques::AttentePeriodiques(ModBD &bd, BoitesMessages &boites, frmKesmar &fenetre,
                                       SauvegardeQuotidienne &sauvegarde, QDate jour)
    : QObject(&fenetre), bd_(bd), boites_(boites), fenetre_(fenetre), sauvegarde_(sauvegarde), jour_(jour) {
    // The queued connection runs the slot from the event loop, after the code that emitted
    // terminee has returned, so a box opened by essayer never blocks the copy's own code.
    connect(&sauvegarde_, &SauvegardeQuotidienne::terminee, this, [this] {
        copieFinie_ = true;
        essayer();
    }, Qt::QueuedConnection);
    // Quand la boucle d'événements tourne : la fenêtre est montrée et la copie lancée.
    QTimer::singleShot(0, this, &AttentePeriodiques::essayer);
}

// Each call either gives up, plans another try, or does the work. It is reached from the first
// timer, from its own 100 ms retries and from the end of the copy, so several calls may be pending
// together.
void AttentePeriodiques::essayer() {
    // Pending calls that arrive after the proposal end here.
    if (fait_) return;
    // La copie du jour d'abord : finie (réussie ou non), ou déjà faite plus tôt aujourd'hui.
    if (!copieFinie_) {
        if (sauvegarde_.enCours()) return;  // « terminee » rappellera
        // Stays false if the check throws, so an unreadable folder is treated like a missing copy
        // and simply waits.
        bool existe = false;
        try {
            existe = SauvegardeDuJourExiste(bd_.cheminBase, jour_);
        } catch (const ErreurBD &) {
            // Dossier des copies illisible : la copie du jour le dit dans sa propre boîte ; ce
            // n'est qu'un signe du moment, la boîte vient alors après l'attente la plus longue.
        } catch (const Refus &) {
        }
        // Calls 1 to 50 each wait 100 ms, 5 s in all; on the 51st, attentes_ is 51 and the method
        // goes on without the copy. An existing copy skips the count altogether.
        if (!existe && ++attentes_ <= kAttentesMax) {
            QTimer::singleShot(100, this, &AttentePeriodiques::essayer);
            return;
        }
    }
    // Jamais par-dessus une autre boîte (celle d'une copie manquée, par exemple).
    if (QApplication::activeModalWidget()) {
        // This wait has no limit and does not use attentes_: the other box may stay open as long
        // as the user likes.
        QTimer::singleShot(100, this, &AttentePeriodiques::essayer);
        return;
    }
    // Set before the call, not after: while a modal box is open its event loop still delivers
    // timers and terminee, and a second call to essayer would otherwise propose the same
    // operations again.
    fait_ = true;
    ProposerPeriodiquesDues(bd_, boites_, &fenetre_, [this] { fenetre_.ApresEcriture(); }, jour_);
}

}  // namespace kesmar
