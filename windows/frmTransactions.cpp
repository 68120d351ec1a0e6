// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmTransactions.h"

#include "frmModifierTransaction.h"
#include "modeleTransactions.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace kesmar {

namespace {

// Largeurs des colonnes en twips : Date, Compte, Type, Montant, Détails.
constexpr int kLargeurs[] = {1000, 1440, 700, 1200, 5300};

}  // namespace

// Builds the window without reading any data; Form_Load must follow. Afterwards a choice of year,
// or Enter in the filter, leads to listerAnneeChoisie and then ListerTransactions, which fills
// both the list and bd.tabIndexTransaction. Row i of the list and entry i of that table must stay
// the same transaction, since opening and reselecting a row both go through it.
frmTransactions::frmTransactions(ModBD &bd_, BoitesMessages &boites_, std::function<void()> apres, QWidget *parent)
    : QWidget(parent), bd(bd_), boites(boites_), apresModifications(std::move(apres)) {
    setWindowTitle(QStringLiteral("Liste des transactions effectuées"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const QSize client = Twips(0, 0, 9885, 4020).size();
    setFixedSize(client);

    Label1 = Etiquette(this, QStringLiteral("Pour l'année :"), Twips(0, 120, 975, 255));
    cboAnnees = new QComboBox(this);
    cboAnnees->setGeometry(Twips(1080, 120, 1215, 315));
    // L'étiquette s'étend jusqu'au sélecteur : à la police des fenêtres, « : » déborderait de 975 twips.
    Label1->resize(cboAnnees->x() - Label1->x(), Label1->height());
    Label2 = Etiquette(this, QStringLiteral("Filtre :"), Twips(2520, 120, 495, 255));
    txtFiltre = new QLineEdit(this);
    txtFiltre->setGeometry(Twips(3000, 120, 6855, 285));

    modeleResultats = new ModeleTransactions(this);
    lstResultats = new QTreeView(this);
    QRect cadreListe = Twips(0, 480, 9900, 3015);
    cadreListe.setWidth(qMin(cadreListe.width(), client.width()));  // 9900 dépasse la fenêtre d'un pixel
    lstResultats->setGeometry(cadreListe);
    lstResultats->setModel(modeleResultats);
    lstResultats->setRootIsDecorated(false);
    lstResultats->setItemsExpandable(false);
    lstResultats->setUniformRowHeights(true);  // indispensable pour les grandes années
    lstResultats->setAllColumnsShowFocus(true);
    lstResultats->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstResultats->setSelectionMode(QAbstractItemView::SingleSelection);
    lstResultats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstResultats->setSortingEnabled(false);  // l'ordre est celui de la requête
    lstResultats->setWordWrap(false);
    QHeaderView *entete = lstResultats->header();
    entete->setStretchLastSection(false);
    entete->setSectionsMovable(false);
    entete->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < ModeleTransactions::NbColonnes; ++c)
        lstResultats->setColumnWidth(c, Twips(0, 0, kLargeurs[c], 0).width());

    lblNbTransactions = Etiquette(this, QString(), Twips(120, 3600, 4695, 255));
    cmdFermer = new QPushButton(QStringLiteral("Fermer"), this);
    cmdFermer->setGeometry(Twips(8760, 3600, 1095, 375));
    cmdFermer->setAutoDefault(false);
    cmdFermer->setDefault(false);

    // The four calls form a loop that starts at the filter, where the focus is placed.
    setTabOrder(txtFiltre, lstResultats);
    setTabOrder(lstResultats, cmdFermer);
    setTabOrder(cmdFermer, cboAnnees);
    setTabOrder(cboAnnees, txtFiltre);
    txtFiltre->setFocus();

    // Lets eventFilter see Enter typed in the field.
    txtFiltre->installEventFilter(this);
    connect(cboAnnees, &QComboBox::currentIndexChanged, this, &frmTransactions::cboAnnees_Click);
    connect(lstResultats, &QAbstractItemView::doubleClicked, this, &frmTransactions::lstResultats_DblClick);
    connect(cmdFermer, &QPushButton::clicked, this, &frmTransactions::cmdFermer_Click);
}

frmTransactions::~frmTransactions() = default;

// Listing is not called directly: moving the selector from -1 to 0 emits currentIndexChanged,
// which runs cboAnnees_Click. If the selector were already on 0, no signal would be sent and the
// list would stay empty.
void frmTransactions::Form_Load() {
    ChargerAnnees();
    if (cboAnnees->count() == 0) return;  // aucune transaction : liste vide, compte en blanc
    cboAnnees->setCurrentIndex(0);        // liste l'année la plus récente
}

// The flag must be set before close, because closeEvent runs during that call. Form_Unload is then
// skipped, so neither the reconnection nor the callback takes place.
void frmTransactions::fermerSansDecharger() {
    sansDecharger = true;
    close();
}

void frmTransactions::ChargerAnnees() {
    QStringList annees;
    try {
        annees = bd.LireAnnees();
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les années n'ont pas pu être lues"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les années n'ont pas pu être lues"), r);
        return;
    }
    // Ajouter une entrée à un sélecteur vide la choisirait : le choix est fait par l'appelant.
    const QSignalBlocker bloque(cboAnnees);
    // On an empty selector this is -1. addItems would move it to 0, so it is put back to -1, and
    // the first choice made in Form_Load is then a real change that emits its signal.
    const int avant = cboAnnees->currentIndex();
    cboAnnees->addItems(annees);
    cboAnnees->setCurrentIndex(avant);
}

// The rows are read in full before anything is touched, so after a failure the previous list, its
// keys and its count stay as they were and still agree.
void frmTransactions::ListerTransactions(int annee, const QString &filtre) {
    std::vector<LigneTransaction> lignes;
    try {
        lignes = bd.LireTransactions(annee, filtre);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les transactions n'ont pas pu être lues"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les transactions n'ont pas pu être lues"), r);
        return;
    }
    bd.tabIndexTransaction.clear();
    bd.tabIndexTransaction.reserve(lignes.size());
    for (const LigneTransaction &l : lignes) bd.tabIndexTransaction.push_back(l.indexTransaction);
    // Taken before the move, after which lignes can no longer be relied on for its size.
    const auto n = lignes.size();
    modeleResultats->remplacer(std::move(lignes));
    lblNbTransactions->setText(QString::number(n) + QStringLiteral(" transactions trouvées."));
}

// Does nothing when no year is chosen or when the text does not fit a short, so the current list
// stays in place.
void frmTransactions::listerAnneeChoisie() {
    if (cboAnnees->currentIndex() < 0) return;
    bool ok = false;
    const short annee = cboAnnees->currentText().toShort(&ok);
    if (!ok) return;
    ListerTransactions(annee, txtFiltre->text());
}

// Counts from 1, with 0 for no selection: the third row gives 3. Callers must subtract 1 to reach
// the key table.
int frmTransactions::positionSelectionnee() const {
    const QModelIndexList lignes = lstResultats->selectionModel()->selectedRows();
    return lignes.isEmpty() ? 0 : lignes.first().row() + 1;
}

void frmTransactions::cboAnnees_Click() { listerAnneeChoisie(); }

void frmTransactions::txtFiltre_KeyDown(int KeyCode) {
    // 13 is the code for Enter; eventFilter sends it for both the main key and the keypad one.
    if (KeyCode == 13) listerAnneeChoisie();  // taper seul ne filtre pas
}

void frmTransactions::lstResultats_DblClick() {
    if (modeleResultats->rowCount() == 0) return;
    const int r = positionSelectionnee();
    if (r < 1 || r > static_cast<int>(bd.tabIndexTransaction.size())) return;
    // The dialog is given no key as an argument, so the transaction to open has to be set in bd
    // before it is created.
    bd.indexTransactionCourante = bd.tabIndexTransaction[static_cast<std::size_t>(r - 1)];

    // Chaque ouverture charge le dialogue à neuf.
    frmModifierTransaction dialogue(bd, boites, this);
    if (!dialogue.Form_Load()) return;
    if (dialogue.exec() != QDialog::Accepted) return;
    // Après OK : la liste montre aussitôt la modification ou la suppression.
    const int cle = bd.indexTransactionCourante;
    // The relisting comes first because it rebuilds the key table that choisirTransaction
    // searches.
    listerAnneeChoisie();
    choisirTransaction(cle);
    emit transactionModifiee();
}

// Looks for the key in the table just rebuilt and uses its position as the row. If the transaction
// was deleted, or no longer belongs to the year and filter shown, nothing is found and no row is
// chosen.
void frmTransactions::choisirTransaction(int indexTransaction) {
    // La ligne modifiée reste sous les yeux, même au milieu d'une grande année.
    const auto &cles = bd.tabIndexTransaction;
    for (std::size_t i = 0; i < cles.size(); ++i) {
        if (cles[i] != indexTransaction) continue;
        const QModelIndex index = modeleResultats->index(static_cast<int>(i), 0);
        lstResultats->setCurrentIndex(index);
        lstResultats->scrollTo(index);
        return;
    }
}

void frmTransactions::cmdFermer_Click() { close(); }

// Does nothing unless a modification was recorded in bd. A failed reopening is only reported, and
// the callback still runs, since the data has changed all the same. The section call keeps what
// follows the first "-->" of the error: "a-->b" gives "b".
void frmTransactions::Form_Unload() {
    if (!bd.modificationsFaites) return;
    if (!bd.OuvrirBase()) {
        // La connexion qui marchait est gardée : le programme continue avec elle.
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("La connexion au fichier de données n'a pas pu être refaite : %1. "
                                       "La connexion déjà ouverte est gardée.")
                            .arg(bd.derniereErreur.section(QStringLiteral("-->"), 1)));
    }
    if (apresModifications) apresModifications();
}

bool frmTransactions::eventFilter(QObject *objet, QEvent *event) {
    if (objet == txtFiltre && event->type() == QEvent::KeyPress) {
        const int touche = static_cast<QKeyEvent *>(event)->key();
        if (touche == Qt::Key_Return || touche == Qt::Key_Enter) txtFiltre_KeyDown(13);
    }
    // The key is only observed: the base class returns false, so the field still receives it.
    return QWidget::eventFilter(objet, event);
}

void frmTransactions::closeEvent(QCloseEvent *event) {
    if (!sansDecharger) Form_Unload();
    event->accept();
}

// Centred on the first display only, so a window hidden and shown again stays where the user moved
// it.
void frmTransactions::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!centree) {
        centree = true;
        CentrerSurEcran(this);
    }
}

}  // namespace kesmar
