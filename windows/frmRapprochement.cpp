// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmRapprochement.h"

#include "modeleTransactions.h"
#include "montants.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace kesmar {

namespace {

// Reconciles an account with a bank statement: the user ticks the transactions the statement shows
// until the gap between the two balances is zero. The window owns pointage_, which holds the
// lines, the ticks and the totals, while ModelePointage only points to it and presents it as a
// table. A change of date, balance or tick goes into pointage_ first, then afficherChiffres
// redraws the figures and decides which buttons are enabled. Code that changes pointage_ directly
// must reset the model itself, as the model cannot notice. compteLu tells whether pointage_ holds
// an account that was really read.
constexpr int kLargeurs[ModelePointage::NbColonnes] = {78, 282, 58, 92, 66};

// A missing value gives an empty text, which keeps "not known yet" distinct from an amount of
// zero.
QString dollars(std::optional<std::int64_t> v) { return v ? TexteMontant(*v) : QString(); }

// L'écart est écrit au centime, mais « Terminer » attend zéro exactement : un reste de moins
// d'un centime ne se montre pas comme un écart nul.
QString texteEcart(std::optional<std::int64_t> v) {
    // The comparison is made on the displayed texts, so it follows whatever rounding TexteMontant
    // applies. A gap of 30 ten-thousandths would be shown like zero although it is not, so it gets
    // the words instead.
    if (v && *v != 0 && TexteMontant(*v) == TexteMontant(std::int64_t(0)))
        return QStringLiteral("moins de 0,01\u00a0$");
    return dollars(v);
}

QString transactions(std::size_t n) {
    return n > 1 ? QStringLiteral("%1 transactions").arg(n) : QStringLiteral("%1 transaction").arg(n);
}

// Un écart signé se lit mieux avec son signe : « +5,00 », « -5,00 ».
QString avecSigne(std::int64_t v) { return TexteMontant(v, true); }

}  // namespace

// ---------------------------------------------------------------- le modèle

ModelePointage::ModelePointage(QObject *parent) : QAbstractTableModel(parent) {}

// The model keeps the pointer without owning it, so the object must outlive its use here. A null
// pointer is accepted and gives an empty table.
void ModelePointage::montrer(Pointage *pointage) {
    beginResetModel();
    pointage_ = pointage;
    endResetModel();
}

// Needed when the listed lines or their ticks have changed without going through setData. A reset
// also makes the view drop its current row and selection.
void ModelePointage::rafraichir() {
    beginResetModel();
    endResetModel();
}

// A valid parent gives zero rows because the table is flat; the same goes for columnCount.
int ModelePointage::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !pointage_ ? 0 : static_cast<int>(pointage_->nbListees());
}

int ModelePointage::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : NbColonnes; }

QVariant ModelePointage::data(const QModelIndex &index, int role) const {
    // rowCount is zero when there is no pointage_, so this test also protects the dereference on
    // the next line.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LignePointage &l = pointage_->ligne(static_cast<std::size_t>(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        // Les textes sont faits à l'affichage : seules les lignes visibles coûtent.
        switch (index.column()) {
        case ColDate: return TexteValeur(l.date);
        case ColDetails: return ModeleTransactions::DetailsSurUneLigne(TexteValeur(l.details));
        case ColType: return TexteValeur(l.type);
        // A line that counts shows its amount formatted by TexteMontant; one that does not count
        // shows the raw stored value, and its tooltip explains why.
        case ColMontant: return l.ajoute ? TexteMontant(l.montant) : TexteValeur(l.montantBrut);
        default: return {};
        }
    case Qt::CheckStateRole:
        // Other columns return an empty value for this role, which tells the view to draw no check
        // box there.
        if (index.column() == ColPointee) return l.pointee ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ToolTipRole:
        if (index.column() == ColMontant && !l.ajoute)
            return QStringLiteral("Ce montant ne compte pas : son type n'est ni « Dépôt » ni « Retrait », ou il est vide.");
        if (index.column() == ColDetails) {
            const QString d = TexteValeur(l.details);
            // The cell shows the details on one line, so the tooltip gives the full text only when
            // there are line breaks to restore.
            if (d.contains(u'\n') || d.contains(u'\r')) return d;
        }
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ColMontant)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (index.column() == ColPointee)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default: return {};
    }
}

// The single route by which a tick enters pointage_ from the view, whether by mouse or through
// basculer. It accepts the check role on the ColPointee column and refuses the rest by returning
// false.
bool ModelePointage::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || index.column() != ColPointee || role != Qt::CheckStateRole || index.row() >= rowCount())
        return false;
    const bool oui = value.toInt() == Qt::Checked;
    pointage_->pointer(static_cast<std::size_t>(index.row()), oui);
    // The first signal repaints this cell; the second makes the window recompute its totals and
    // the state of Terminer.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit cochesChangees();
    return true;
}

// Receives -1 when the list has no current row, hence the lower bound. Going through setData sends
// the same signals as a mouse click.
void ModelePointage::basculer(int r) {
    if (r < 0 || r >= rowCount()) return;
    const bool pointee = pointage_->ligne(static_cast<std::size_t>(r)).pointee;
    setData(index(r, ColPointee), pointee ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

QVariant ModelePointage::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    // The header follows the alignment of the amounts, so that the title stands above the figures.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(section == ColMontant ? Qt::AlignRight | Qt::AlignVCenter
                                                                       : Qt::AlignLeft | Qt::AlignVCenter));
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case ColDate: return QStringLiteral("Date");
    case ColDetails: return QStringLiteral("Détails");
    case ColType: return QStringLiteral("Type");
    case ColMontant: return QStringLiteral("Montant");
    case ColPointee: return QStringLiteral("Pointée");
    default: return {};
    }
}

Qt::ItemFlags ModelePointage::flags(const QModelIndex &index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // This flag is what lets the view toggle the box on a click, even though NoEditTriggers is set
    // on the list.
    if (index.column() == ColPointee) f |= Qt::ItemIsUserCheckable;
    return f;
}

// ---------------------------------------------------------------- la fenêtre

frmRapprochement::frmRapprochement(ModBD &bd_, BoitesMessages &boites_, int idCompte, std::function<void()> apres,
                                   QWidget *parent)
    : QDialog(parent), bd(bd_), boites(boites_), idCompteInitial(idCompte), apresEcriture(std::move(apres)) {
    setWindowTitle(QStringLiteral("Rapprocher un compte"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(640, 494);

    Label1 = Etiquette(this, QStringLiteral("Compte :"), QRect(10, 12, 52, 17));
    cboCompte = new QComboBox(this);
    cboCompte->setGeometry(64, 9, 190, 22);
    Label2 = Etiquette(this, QStringLiteral("Date du relevé :"), QRect(272, 12, 84, 17));
    txtDateReleve = new QLineEdit(this);
    txtDateReleve->setGeometry(358, 10, 78, 20);
    txtDateReleve->setMaxLength(10);
    txtDateReleve->setToolTip(QStringLiteral("AAAA-MM-JJ"));
    Label3 = Etiquette(this, QStringLiteral("Solde du relevé :"), QRect(452, 12, 88, 17));
    txtSoldeReleve = new QLineEdit(this);
    txtSoldeReleve->setGeometry(540, 10, 80, 20);
    txtSoldeReleve->setAlignment(Qt::AlignRight);
    txtSoldeReleve->setToolTip(QStringLiteral("Le solde de fin du relevé de la banque (négatif permis)"));
    Label4 = Etiquette(this, QStringLiteral("$"), QRect(623, 12, 10, 17));

    lblDernierRapprochement = Etiquette(this, QString(), QRect(10, 40, 620, 17));
    lblChangement = Etiquette(this, QString(), QRect(10, 58, 620, 17));
    lblChangement->setStyleSheet(QStringLiteral("color: #a00000;"));

    // The model has no data at this point; chargerCompte gives it pointage_ once an account has
    // been read.
    modelePointage = new ModelePointage(this);
    lstTransactions = new QTreeView(this);
    lstTransactions->setGeometry(10, 80, 620, 272);
    lstTransactions->setModel(modelePointage);
    lstTransactions->setRootIsDecorated(false);
    lstTransactions->setItemsExpandable(false);
    lstTransactions->setUniformRowHeights(true);  // indispensable pour de grandes listes
    lstTransactions->setAllColumnsShowFocus(true);
    lstTransactions->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstTransactions->setSelectionMode(QAbstractItemView::SingleSelection);
    lstTransactions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstTransactions->setSortingEnabled(false);  // du plus ancien au plus récent
    lstTransactions->setWordWrap(false);
    QHeaderView *entete = lstTransactions->header();
    entete->setStretchLastSection(false);
    entete->setSectionsMovable(false);
    for (int c = 0; c < ModelePointage::NbColonnes; ++c) lstTransactions->setColumnWidth(c, kLargeurs[c]);
    // Les détails prennent la place qui reste, barre de défilement ou non.
    entete->setSectionResizeMode(ModelePointage::ColDetails, QHeaderView::Stretch);
    lstTransactions->setToolTip(QStringLiteral("Cochez les transactions que montre le relevé (Espace coche la ligne choisie)"));
    // Lets eventFilter see the Space key before the list handles it.
    lstTransactions->installEventFilter(this);

    lblNbTransactions = Etiquette(this, QString(), QRect(10, 356, 620, 17));

    Frame1 = new QGroupBox(QStringLiteral("Soldes"), this);
    Frame1->setGeometry(10, 378, 620, 72);
    Label5 = Etiquette(Frame1, QStringLiteral("Solde de départ :"), QRect(12, 20, 100, 19));
    lblSoldeDepart = Etiquette(Frame1, QString(), QRect(114, 20, 150, 19), true);
    Label6 = Etiquette(Frame1, QStringLiteral("Pointé :"), QRect(12, 44, 100, 19));
    lblPointe = Etiquette(Frame1, QString(), QRect(114, 44, 150, 19), true);
    Label7 = Etiquette(Frame1, QStringLiteral("Solde pointé :"), QRect(330, 20, 100, 19));
    lblSoldePointe = Etiquette(Frame1, QString(), QRect(432, 20, 150, 19), true);
    Label8 = Etiquette(Frame1, QStringLiteral("Écart :"), QRect(330, 44, 100, 19));
    lblEcart = Etiquette(Frame1, QString(), QRect(432, 44, 150, 19), true);
    lblEcart->setToolTip(QStringLiteral("Solde du relevé moins solde pointé : « Terminer » attend %1").arg(TexteMontant(std::int64_t(0))));

    cmdDefaire = Bouton(this, QStringLiteral("&Défaire le dernier rapprochement"), QRect(10, 459, 210, 25));
    cmdAnnuler = Bouton(this, QStringLiteral("Annuler"), QRect(370, 459, 80, 25));
    cmdPlusTard = Bouton(this, QStringLiteral("&Plus tard"), QRect(455, 459, 80, 25));
    cmdPlusTard->setToolTip(QStringLiteral("Garde les coches pour la prochaine fois et ferme la fenêtre"));
    cmdTerminer = Bouton(this, QStringLiteral("&Terminer"), QRect(540, 459, 90, 25));
    cmdTerminer->setToolTip(QStringLiteral("Possible quand l'écart est de %1").arg(TexteMontant(std::int64_t(0))));

    QWidget *ordre[] = {cboCompte, txtDateReleve, txtSoldeReleve, lstTransactions,
                        cmdTerminer, cmdPlusTard, cmdAnnuler, cmdDefaire};
    // Chains each widget to the next one, so eight widgets give seven calls; the bound i + 1 keeps
    // the last pair inside the array.
    for (std::size_t i = 0; i + 1 < std::size(ordre); ++i) setTabOrder(ordre[i], ordre[i + 1]);

    // activated is sent for a choice made by the user and not for setCurrentIndex, so filling the
    // list in Form_Load does not trigger a load.
    connect(cboCompte, &QComboBox::activated, this, &frmRapprochement::cboCompte_Click);
    // textChanged is sent for setText as well as for typing, which is why chargerCompte blocks
    // these two fields when it fills them.
    connect(txtDateReleve, &QLineEdit::textChanged, this, &frmRapprochement::dateChangee);
    connect(txtSoldeReleve, &QLineEdit::textChanged, this, &frmRapprochement::soldeChange);
    connect(modelePointage, &ModelePointage::cochesChangees, this, &frmRapprochement::afficherChiffres);
    connect(cmdTerminer, &QPushButton::clicked, this, &frmRapprochement::cmdTerminer_Click);
    connect(cmdPlusTard, &QPushButton::clicked, this, &frmRapprochement::cmdPlusTard_Click);
    connect(cmdAnnuler, &QPushButton::clicked, this, &frmRapprochement::cmdAnnuler_Click);
    connect(cmdDefaire, &QPushButton::clicked, this, &frmRapprochement::cmdDefaire_Click);
}

frmRapprochement::~frmRapprochement() {
    // La vue, détruite avec QDialog après pointage_, se cache alors et relirait les lignes déjà
    // libérées : elle est détachée du modèle d'abord.
    lstTransactions->setModel(nullptr);
}

// Messages are attached to the parent because this window is not visible yet. A false result means
// the caller should not show it.
bool frmRapprochement::Form_Load() {
    std::vector<Entree> comptes;
    try {
        comptes = bd.LireComptes();
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, parentWidget(), QStringLiteral("Les comptes n'ont pas pu être lus"), e);
        return false;
    } catch (const Refus &r) {
        AfficherRefus(boites, parentWidget(), QStringLiteral("Les comptes n'ont pas pu être lus"), r);
        return false;
    }
    if (comptes.empty()) {
        boites.Afficher(parentWidget(), BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("Le fichier de données n'a aucun compte à rapprocher."));
        return false;
    }
    // If the requested account is not in the list, position stays at 0 and the first account is
    // opened.
    int position = 0;
    for (std::size_t p = 0; p < comptes.size(); ++p) {
        cboCompte->addItem(comptes[p].nom, comptes[p].id);
        if (comptes[p].id == idCompteInitial && position == 0) position = static_cast<int>(p);
    }
    cboCompte->setCurrentIndex(position);
    // Remembers the account actually shown; cboCompte_Click needs it to detect a change and to go
    // back.
    positionCompte = position;
    if (!chargerCompte(idCompteChoisi(), true)) {
        // Montrée quand même vide, l'erreur serait oubliée : la fenêtre ne s'ouvre pas.
        return false;
    }
    txtDateReleve->setFocus();
    return true;
}

// Returns 0 when the combo box has no current entry.
int frmRapprochement::idCompteChoisi() const {
    return cboCompte->currentIndex() < 0 ? 0 : cboCompte->currentData().toInt();
}

// Replaces the whole state of the window by that of an account. With valeursParDefaut the date and
// the balance are filled in again; without it the typed ones are kept, as after undoing a
// reconciliation. On failure the window is emptied and false is returned.
bool frmRapprochement::chargerCompte(int idCompte, bool valeursParDefaut) {
    EtatPointage etat;
    const QString echec = QStringLiteral("Le compte n'a pas pu être lu pour le rapprochement");
    // Rien de lu : la fenêtre ne montre plus l'ancien compte.
    const auto vider = [this] {
        // compteLu is cleared first, because the two display methods called below test it to
        // decide whether to blank their labels.
        compteLu = false;
        pointage_ = Pointage();
        modelePointage->montrer(&pointage_);
        afficherEntete();
        afficherChiffres();
    };
    try {
        etat = LirePointage(bd.base(), idCompte);
    } catch (const ErreurBD &e) {
        // Form_Load reaches this point before the window is shown, so the message then goes to the
        // parent.
        AfficherErreurBD(boites, isVisible() ? this : parentWidget(), echec, e);
        vider();
        return false;
    } catch (const Refus &r) {
        AfficherRefus(boites, isVisible() ? this : parentWidget(), echec, r);
        vider();
        return false;
    }
    compteLu = true;
    // Copied out before etat is moved into pointage_, after which its content can no longer be
    // relied on.
    const std::optional<ReleveAttendu> attendu = etat.releveAttendu;
    pointage_ = Pointage(std::move(etat));
    // The address is the same as before, but the content was replaced, so the model still has to
    // be reset.
    modelePointage->montrer(&pointage_);
    if (valeursParDefaut) {
        // Without the blockers, setting the date would run its handler while the balance field
        // still held the old text. Both handlers are called once below, when the two fields agree.
        const QSignalBlocker b1(txtDateReleve), b2(txtSoldeReleve);
        txtDateReleve->setText(attendu ? attendu->date : DateDuJour());
        // With no expected statement the balance is left empty, so the user has to type one.
        txtSoldeReleve->setText(attendu ? TexteSolde(attendu->solde) : QString());
    }
    // La date et le solde tapés valent pour le compte relu.
    dateChangee();
    soldeChange();
    afficherEntete();
    return true;
}

void frmRapprochement::dateChangee() {
    const QString date = txtDateReleve->text();
    // Tant que la date n'est pas complète, la liste reste celle de la dernière date valide.
    if (DateValide(date)) {
        pointage_.fixerDate(date);
        modelePointage->rafraichir();
    }
    // Called for an invalid date as well: the figures still follow the last valid date, but the
    // message changes and Terminer is disabled.
    afficherChiffres();
}

// A text that cannot be read, or an amount that VersMonnaie rejects, clears the balance in
// pointage_ instead of leaving the previous one in force.
void frmRapprochement::soldeChange() {
    double montant = 0;
    if (LireMontant(txtSoldeReleve->text(), montant)) {
        const Monnaie m = VersMonnaie(montant);
        pointage_.fixerSoldeReleve(m.valide ? std::optional<std::int64_t>(m.dixMilliemes) : std::nullopt);
    } else {
        pointage_.fixerSoldeReleve(std::nullopt);
    }
    afficherChiffres();
}

void frmRapprochement::afficherEntete() {
    // Null when the account has no reconciliation yet; the pointer belongs to pointage_ and must
    // not be kept after that object is replaced.
    const Rapprochement *dernier = pointage_.dernier();
    if (!compteLu) {
        lblDernierRapprochement->setText(QString());
        lblChangement->setText(QString());
        return;
    }
    lblDernierRapprochement->setText(
        dernier ? QStringLiteral("Dernier rapprochement : le %1, solde %2.").arg(dernier->dateReleve, TexteMontant(dernier->soldeReleve))
                : QStringLiteral("Aucun rapprochement de ce compte jusqu'ici : le solde de départ est %1.")
                      .arg(TexteMontant(std::int64_t(0))));
    QString changement;
    // The starting balance is compared with the one recorded by the last reconciliation. If 100
    // was recorded and the start is now 95, the difference shown is -5,00.
    if (dernier && pointage_.soldeDepart() != dernier->soldeReleve) {
        changement = QStringLiteral("Le solde rapproché a changé de %1 depuis le rapprochement du %2.")
                         .arg(avecSigne(pointage_.soldeDepart() - dernier->soldeReleve), dernier->dateReleve);
    } else {
        // Une transaction rapprochée changée sans que le solde bouge (détails, date, ou deux
        // changements qui se compensent) : le rapprochement est quand même signalé.
        const auto &r = pointage_.etat().rapprochements;
        // Reads the list from its end and stops at the first unbalanced entry, so a single
        // reconciliation is named even when several are affected.
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (!it->equilibre()) {
                changement = QStringLiteral("Le rapprochement du %1 n'est plus équilibré : une de ses transactions "
                                            "a été modifiée depuis.")
                                 .arg(it->dateReleve);
                break;
            }
    }
    lblChangement->setText(changement);
    lblChangement->setToolTip(changement);
    // Reached only when an account was read; in the other case afficherChiffres disables this
    // button.
    cmdDefaire->setEnabled(dernier != nullptr);
}

// Redraws the totals, the summary line and the buttons from the current state, without changing
// pointage_. It can therefore be called after any change, and as often as needed.
void frmRapprochement::afficherChiffres() {
    const bool dateValide = DateValide(txtDateReleve->text());
    lblSoldeDepart->setText(compteLu ? TexteMontant(pointage_.soldeDepart()) : QString());
    lblPointe->setText(compteLu ? dollars(pointage_.pointe()) : QString());
    lblSoldePointe->setText(compteLu ? dollars(pointage_.soldePointe()) : QString());
    lblEcart->setText(compteLu ? texteEcart(pointage_.ecart()) : QString());
    // The cases are tested in order: no account, invalid date, no usable balance, then the normal
    // summary. An invalid date hides the request for a balance, so the user sees one thing to
    // correct at a time.
    QString texte;
    if (!compteLu) texte = QString();
    else if (!dateValide)
        texte = QStringLiteral("La date du relevé n'est pas valide (AAAA-MM-JJ).");
    else if (!pointage_.soldeReleve())
        texte = QStringLiteral("%1 jusqu'au %2, dont %3 pointée%4. Tapez le solde du relevé.")
                    .arg(transactions(pointage_.nbListees()), txtDateReleve->text())
                    .arg(pointage_.nbPointeesListees())
                    .arg(pointage_.nbPointeesListees() > 1 ? "s" : "");
    else
        texte = QStringLiteral("%1 jusqu'au %2, dont %3 pointée%4.")
                    .arg(transactions(pointage_.nbListees()), txtDateReleve->text())
                    .arg(pointage_.nbPointeesListees())
                    .arg(pointage_.nbPointeesListees() > 1 ? "s" : "");
    lblNbTransactions->setText(texte);
    // The date is tested here as well because pointage_ keeps the last valid one: it could be
    // balanced while the field holds an incomplete date.
    cmdTerminer->setEnabled(compteLu && dateValide && pointage_.equilibre());
    cmdPlusTard->setEnabled(compteLu);
    if (!compteLu) cmdDefaire->setEnabled(false);
}

// Returns true when the caller may go on: either there is nothing to lose, and no question is
// asked, or the user agreed.
bool frmRapprochement::abandonnerCoches(const QString &question) {
    if (!compteLu || !pointage_.modifie()) return true;
    return boites.DemanderOuiNon(this, QStringLiteral("Confirmation"), question);
}

void frmRapprochement::cboCompte_Click() {
    // activated is also sent when the same entry is chosen again; reloading then would throw the
    // ticks away for nothing.
    if (cboCompte->currentIndex() == positionCompte) return;
    // The combo box already shows the new account, so the old name is fetched through the
    // remembered position.
    const QString ancien = cboCompte->itemText(positionCompte);
    if (!abandonnerCoches(QStringLiteral("Les coches faites sur le compte « %1 » n'ont pas été gardées. "
                                         "Les abandonner ?")
                              .arg(ancien))) {
        // « Non » : on reste sur le compte, coches comprises.
        const QSignalBlocker bloque(cboCompte);
        cboCompte->setCurrentIndex(positionCompte);
        return;
    }
    // Updated before the load: if that fails, the window is empty but stays on the newly chosen
    // account.
    positionCompte = cboCompte->currentIndex();
    chargerCompte(idCompteChoisi(), true);
}

void frmRapprochement::cmdTerminer_Click() {
    const QString date = txtDateReleve->text();
    // Repeats the conditions that enable the button, so the write does not depend on the button
    // state being up to date.
    if (!compteLu || !DateValide(date) || !pointage_.equilibre()) return;
    const std::int64_t solde = *pointage_.soldeReleve();
    try {
        TerminerRapprochement(bd.base(), idCompteChoisi(), date, solde, pointage_.soldeDepart(), pointage_.lignes(),
                              pointage_.nbListees());
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Le rapprochement n'a pas été enregistré"), e);
        return;  // la fenêtre reste ouverte, coches comprises
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Le rapprochement n'a pas été enregistré"), r);
        return;  // la fenêtre reste ouverte, coches comprises
    }
    // Runs only after a successful write and before the message, so the caller can refresh while
    // this window is still open.
    if (apresEcriture) apresEcriture();
    boites.Afficher(this, BoitesMessages::Icone::Information, QStringLiteral("Information"),
                    QStringLiteral("Le compte « %1 » est rapproché au %2 : solde %3.")
                        .arg(cboCompte->currentText(), date, TexteMontant(solde)));
    // accept does not pass through reject, so no question is asked about abandoning ticks.
    accept();
}

void frmRapprochement::cmdPlusTard_Click() {
    // With no changed tick, nothing is written, apresEcriture is not called and the window simply
    // closes. If the write fails, the window stays open with its ticks.
    if (compteLu && pointage_.modifie()) {
        try {
            EnregistrerPointages(bd.base(), pointage_.lignes());
        } catch (const ErreurBD &e) {
            AfficherErreurBD(boites, this, QStringLiteral("Les coches n'ont pas été gardées"), e);
            return;
        } catch (const Refus &r) {
            AfficherRefus(boites, this, QStringLiteral("Les coches n'ont pas été gardées"), r);
            return;
        }
        if (apresEcriture) apresEcriture();
    }
    accept();
}

void frmRapprochement::cmdAnnuler_Click() { reject(); }

// The Annuler button, the Escape key and the title bar close button all end up here, so unsaved
// ticks are protected in the three cases. Answering no leaves the window open.
void frmRapprochement::reject() {
    if (!abandonnerCoches(QStringLiteral("Abandonner les coches faites depuis l'ouverture de la fenêtre ?"))) return;
    QDialog::reject();
}

void frmRapprochement::cmdDefaire_Click() {
    const Rapprochement *dernier = pointage_.dernier();
    if (!compteLu || !dernier) return;
    if (!boites.DemanderOuiNon(this, QStringLiteral("Confirmation"),
                               QStringLiteral("Défaire le rapprochement du %1 (solde %2) ? Ses transactions "
                                              "restent pointées.")
                                   .arg(dernier->dateReleve, TexteMontant(dernier->soldeReleve))))
        return;
    // Must be taken before chargerCompte, which replaces pointage_ and with it the ticks made in
    // this session.
    const auto coches = pointage_.cochesChangees();
    try {
        DefaireDernierRapprochement(bd.base(), idCompteChoisi());
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Le rapprochement n'a pas été défait"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Le rapprochement n'a pas été défait"), r);
        return;
    }
    if (apresEcriture) apresEcriture();
    // Relu : ses transactions reviennent dans la liste ; les coches de cette séance restent.
    if (chargerCompte(idCompteChoisi(), false)) {
        pointage_.reprendreCoches(coches);
        // reprendreCoches changes pointage_ without any signal from the model, so the table and
        // the figures are both refreshed by hand.
        modelePointage->rafraichir();
        afficherChiffres();
    }
}

// Makes Space toggle the current row whichever column has the focus. Space with a modifier, other
// keys and other widgets follow the normal path.
bool frmRapprochement::eventFilter(QObject *objet, QEvent *event) {
    if (objet == lstTransactions && event->type() == QEvent::KeyPress) {
        const auto *touche = static_cast<QKeyEvent *>(event);
        if (touche->key() == Qt::Key_Space && touche->modifiers() == Qt::NoModifier) {
            modelePointage->basculer(lstTransactions->currentIndex().row());
            // Returning true stops the event here. If the list also received it, a current cell in
            // the tick column could be toggled a second time, which would cancel the first.
            return true;
        }
    }
    return QDialog::eventFilter(objet, event);
}

// Tells the caller whether the move may go ahead. A move that does not concern an account is
// accepted at once; for an account, the user is asked only if some of its transactions belong to a
// reconciliation.
bool AccepterDeplacementRapproche(ModBD &bd, BoitesMessages &boites, QWidget *parent, const Deplacement &d) {
    if (d.genre != GenreEntree::Compte) return true;
    std::optional<Rapprochement> r;
    try {
        r = RapprochementDesLignesDuCompte(bd.base(), d.de);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, parent, QStringLiteral("Les rapprochements du compte n'ont pas pu être lus ; rien n'a été écrit"), e);
        // A failed read counts as a refusal: without knowing about the reconciliations, the
        // question could not be asked.
        return false;
    } catch (const Refus &refus) {
        AfficherRefus(boites, parent, QStringLiteral("Les rapprochements du compte n'ont pas pu être lus ; rien n'a été écrit"), refus);
        return false;
    }
    // « Oui » : le déplacement marque ces rapprochements comme plus équilibrés (même écriture).
    return !r || boites.DemanderOuiNon(parent, QStringLiteral("Confirmation"),
                                       QStringLiteral("Des transactions de ce compte font partie du rapprochement du %1. "
                                                      "Les modifier quand même ?")
                                           .arg(r->dateReleve));
}

}  // namespace kesmar
