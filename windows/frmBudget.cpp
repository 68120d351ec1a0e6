// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmBudget.h"

#include "comptes.h"
#include "graphiques.h"
#include "montants.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace kesmar {

namespace {

// Les montants des fenêtres ajoutées : une seule façon de les écrire.
QString texteMontant(std::int64_t dixMilliemes) { return TexteMontant(dixMilliemes); }

// Green is for an expense under 90 % or an income reached, orange for an expense from 90 to 100 %,
// red for an expense beyond that, blue for an income still awaited.
const QColor kVert(0x2e, 0x7d, 0x32), kOrange(0xe6, 0x6a, 0x00), kRouge(0xc6, 0x28, 0x28), kBleu(0x1f, 0x4e, 0x9a);

// Ce que dit la colonne Utilisé : la part, la couleur de la barre et les mots qui disent la même
// chose (pour qui ne voit pas la couleur, et pour les lecteurs d'écran).
struct Etat {
    // Left empty when nothing is planned; montrerMois() then sets no RolePart on the cell, and the
    // delegate draws the words without a bar.
    std::optional<double> part;  // vide : pas de barre
    QColor couleur;
    QString texte;   // « 82 % · sous le budget »
    QString phrase;  // « 82 % du prévu utilisé : sous le budget »
};

// Rounded to a whole number: 0.824 gives « 82 % », with a no-break space so that the sign stays
// with the figure. The words beside it are chosen by etat() from the unrounded share: 1.004 shows
// 100 % and still reads as exceeded.
QString textePourcent(double part) {
    return QLocale().toString(std::round(part * 100.0), 'f', 0) + QStringLiteral("\u00a0%");
}

// Turns a planned and a realised amount into the share, the colour and the words of one row.
// Example for an expense planned at 1000: 850 gives 0.85, green; 900 gives 0.9, which is no longer
// below the limit, so orange; 1000 is still orange; 1001 is red. An absent plan and a plan of zero
// are different cases: the first is « hors budget », the second goes on to the share.
Etat etat(SensBudget sens, std::optional<std::int64_t> prevu, std::int64_t realise) {
    Etat e;
    if (!prevu) {
        e.texte = e.phrase = QStringLiteral("hors budget");
        return e;
    }
    // A plan of zero cannot be divided by. Any spending against it counts as an infinite share,
    // which falls in the exceeded case; nothing spent, or a negative total, counts as 0.
    const double part = *prevu == 0 ? (realise > 0 ? std::numeric_limits<double>::infinity() : 0.0)
                                    : static_cast<double>(realise) / static_cast<double>(*prevu);
    e.part = part;
    // An infinite share has no readable percentage, so a dash takes its place.
    const QString pourcent = std::isinf(part) ? QStringLiteral("—") : textePourcent(part);
    QString mots;
    if (sens == SensBudget::Depense) {
        if (part < 0.9) {
            e.couleur = kVert;
            mots = QStringLiteral("sous le budget");
        } else if (part <= 1.0) {
            e.couleur = kOrange;
            mots = QStringLiteral("près du budget");
        } else {
            e.couleur = kRouge;
            mots = QStringLiteral("budget dépassé");
        }
        e.phrase = std::isinf(part) ? QStringLiteral("rien n'était prévu : budget dépassé")
                                    : QStringLiteral("%1 du prévu dépensé : %2").arg(pourcent, mots);
    } else {
        // Un revenu qui dépasse ce qui était prévu n'a rien d'inquiétant : pas de rouge.
        e.couleur = part >= 1.0 ? kVert : kBleu;
        mots = part >= 1.0 ? QStringLiteral("revenu atteint") : QStringLiteral("revenu pas encore atteint");
        e.phrase = QStringLiteral("%1 du revenu prévu reçu : %2").arg(pourcent, mots);
    }
    e.texte = pourcent + QStringLiteral(" · ") + mots;
    return e;
}

// La colonne Utilisé : une barre (la part, bornée au tout), puis ses mots.
class DelegueBarre : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Width of the bar in pixels, used by both paint() and sizeHint(): the two must agree, or the
    // words would be cut.
    static constexpr int kLargeurBarre = 64;

    // Paints in two passes. The style first draws the cell with its text removed, which gives the
    // background, selection and focus of the platform; the bar and the words are then laid on top
    // by hand.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString texte = opt.text;
        // The text is kept aside and cleared, otherwise the style would write it under the bar.
        opt.text.clear();
        const QWidget *w = opt.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        const QRect r = option.rect.adjusted(6, 0, -4, 0);
        const QVariant part = index.data(frmBudget::RolePart);
        p->save();
        // RolePart is missing on rows without a budget: no bar, and the words start at the left
        // edge.
        if (part.isValid()) {
            const QRect piste(r.left(), r.center().y() - 5, kLargeurBarre, 11);
            p->setPen(QColor(0x9e, 0x9e, 0x9e));
            p->setBrush(QColor(0xee, 0xee, 0xee));
            // drawRect() with a one-pixel pen covers one pixel more than the rectangle each way,
            // hence the -1.
            p->drawRect(piste.adjusted(0, 0, -1, -1));
            // The bar stops at full: 1.3 and infinity both become 1, and a negative share (more
            // refunded than spent) becomes 0.
            const double v = std::clamp(part.toDouble(), 0.0, 1.0);
            // Two pixels go to the frame, leaving 62: a share of 0.82 gives 50.84, so 51 pixels
            // are filled.
            const int plein = static_cast<int>(std::lround(v * (kLargeurBarre - 2)));
            if (plein > 0) p->fillRect(QRect(piste.left() + 1, piste.top() + 1, plein, piste.height() - 2),
                                       index.data(frmBudget::RoleCouleur).value<QColor>());
        }
        // On a selected row the text takes the highlight colour, so that it stays readable on the
        // selection's background.
        p->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        p->setFont(opt.font);
        // The words start 72 pixels in (64 for the bar and 8 of space) when there is a bar.
        const QRect zone = r.adjusted(part.isValid() ? kLargeurBarre + 8 : 0, 0, 0, 0);
        p->drawText(zone, Qt::AlignVCenter | Qt::AlignLeft, opt.fontMetrics.elidedText(texte, Qt::ElideRight, zone.width()));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The default size knows only the text. These 78 pixels make room for the bar when
        // resizeColumnsToContents() measures the column.
        s.rwidth() += kLargeurBarre + 14;
        return s;
    }
};

// Makes an item that can be selected but not edited. It belongs to nobody until setItem() gives it
// to a table, so each one made here must be placed.
QTableWidgetItem *cellule(const QString &texte, bool montant) {
    auto *i = new QTableWidgetItem(texte);
    i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    i->setTextAlignment(montant ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    return i;
}

// Settings common to both tables: read-only, one whole row selected at a time, and a row height
// taken from the font.
QTableWidget *nouveauTableau(QWidget *parent, const QString &nomAccessible) {
    auto *t = new QTableWidget(parent);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    t->setAccessibleName(nomAccessible);
    t->setWordWrap(false);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 10);
    return t;
}

// Largeurs d'après les textes (en-têtes compris), avec de l'air entre les colonnes.
void ajusterColonnes(QTableWidget *t) {
    t->resizeColumnsToContents();
    for (int c = 0; c < t->columnCount(); ++c) t->setColumnWidth(c, t->columnWidth(c) + 16);
}

// French takes the plural from 2 on: « 0 ligne », « 1 ligne », « 2 lignes ». The number follows
// the user's locale.
QString combien(std::int64_t n, const QString &singulier, const QString &pluriel) {
    return QStringLiteral("%1 %2").arg(QLocale().toString(static_cast<qlonglong>(n)), n > 1 ? pluriel : singulier);
}

// Les lignes des virements laissées de côté, dites sous le tableau.
QString noteVirements(std::int64_t n) {
    // The participle must agree too: 1 gives « 1 ligne de virement laissée de côté », 3 gives « 3
    // lignes de virement laissées de côté ».
    return QStringLiteral("%1 de virement laissée%2 de côté : un virement n'est ni une dépense ni un revenu.")
        .arg(combien(n, QStringLiteral("ligne"), QStringLiteral("lignes")), n > 1 ? QStringLiteral("s") : QString());
}

}  // namespace

// ---------------------------------------------------------------- le prévu d'une catégorie

frmPrevuBudget::frmPrevuBudget(BoitesMessages &boites_, MoisBudget mois, const Choix &actuelle,
                               const std::optional<Prevu> &prevu, const std::vector<Choix> &categories, QWidget *parent)
    : QDialog(parent), boites(boites_), actuelle_(actuelle), categories_(categories) {
    // An empty list of categories puts the dialog in its first mode: the category is given and
    // cannot be changed. A filled list is the second mode, a new budget whose category is chosen
    // in the combo box.
    setWindowTitle(categories.empty() ? QStringLiteral("Prévu de « %1 »").arg(actuelle.nom) : QStringLiteral("Nouveau budget"));
    auto *grille = new QGridLayout(this);
    lblCategorie = new QLabel(QStringLiteral("Catégorie :"), this);
    grille->addWidget(lblCategorie, 0, 0);
    if (categories.empty()) {
        auto *nom = new QLabel(actuelle.nom, this);
        grille->addWidget(nom, 0, 1, 1, 2);
    } else {
        cboCategorie = new QComboBox(this);
        // Entries go in with the order of the vector, because categorie() uses the position in the
        // combo box as an index into categories_.
        for (const Choix &c : categories) cboCategorie->addItem(c.nom);
        lblCategorie->setText(QStringLiteral("&Catégorie :"));
        lblCategorie->setBuddy(cboCategorie);
        grille->addWidget(cboCategorie, 0, 1, 1, 2);
    }
    lblMontant = new QLabel(QStringLiteral("&Montant prévu :"), this);
    txtMontant = new QLineEdit(this);
    txtMontant->setAlignment(Qt::AlignRight);
    txtMontant->setMaxLength(20);
    txtMontant->setMinimumWidth(110);
    // The stored amount is in ten-thousandths, so 1255000 appears as 125.50 in the locale's
    // writing. Without an existing plan the field stays empty, and OK refuses it until it reads as
    // a number.
    if (prevu) txtMontant->setText(TexteMonnaie(Monnaie{prevu->montant, true, 0}));
    lblMontant->setBuddy(txtMontant);
    lblDollar = new QLabel(QStringLiteral("$"), this);
    grille->addWidget(lblMontant, 1, 0);
    grille->addWidget(txtMontant, 1, 1);
    grille->addWidget(lblDollar, 1, 2);
    chkRevenu = new QCheckBox(QStringLiteral("C'est un &revenu attendu (et non une dépense)"), this);
    // Without an existing plan this starts as an expense; ModifierPrevu() may set the box again
    // before showing the dialog.
    chkRevenu->setChecked(prevu && prevu->sens == SensBudget::Revenu);
    grille->addWidget(chkRevenu, 2, 0, 1, 3);
    const QString nomMois = TexteMoisLong(mois);
    // The two radio buttons share a parent, so Qt lets one be checked at a time. « Chaque mois »
    // is the starting choice unless the existing plan belongs to this month alone.
    optCeMois = new QRadioButton(QStringLiteral("Pour %1 &seulement").arg(nomMois), this);
    optDepuis = new QRadioButton(QStringLiteral("Chaque mois à &partir de %1").arg(nomMois), this);
    (prevu && prevu->ceMoisSeulement ? optCeMois : optDepuis)->setChecked(true);
    grille->addWidget(optCeMois, 3, 0, 1, 3);
    grille->addWidget(optDepuis, 4, 0, 1, 3);
    auto *boutons = new QDialogButtonBox(this);
    cmdOK = boutons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cmdAnnuler = boutons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cmdOK->setDefault(true);
    grille->addWidget(boutons, 5, 0, 1, 3);
    grille->setColumnStretch(1, 1);
    connect(cmdOK, &QPushButton::clicked, this, &frmPrevuBudget::cmdOK_Click);
    connect(cmdAnnuler, &QPushButton::clicked, this, &QDialog::reject);
    txtMontant->setFocus();
    // The amount is selected whole, ready to be typed over.
    txtMontant->selectAll();
    setFixedSize(sizeHint());
}

// Without a combo box the answer is the category given at construction. That category is also the
// answer when the combo box has no current entry.
CategorieBudget frmPrevuBudget::categorie() const {
    if (!cboCategorie) return actuelle_.categorie;
    const int k = cboCategorie->currentIndex();
    return k < 0 ? actuelle_.categorie : categories_[static_cast<std::size_t>(k)].categorie;
}

SensBudget frmPrevuBudget::sens() const { return chkRevenu->isChecked() ? SensBudget::Revenu : SensBudget::Depense; }

bool frmPrevuBudget::ceMoisSeulement() const { return optCeMois->isChecked(); }

// The checks run in a chain and the first fault is the one shown: not a number, then negative,
// then too large. Zero is accepted. On a fault the dialog stays open with the text as typed.
void frmPrevuBudget::cmdOK_Click() {
    double v = 0;
    QString faute;
    if (!LireMontant(txtMontant->text(), v)) faute = QStringLiteral("Le montant n'est pas numérique");
    else if (v < 0) faute = QStringLiteral("Le montant prévu ne peut pas être négatif");
    // The conversion is attempted only on a number that passed the first two checks; otherwise an
    // empty value stands in and is not used.
    const Monnaie m = faute.isEmpty() ? VersMonnaie(v) : Monnaie{};
    if (faute.isEmpty() && !m.valide) faute = QStringLiteral("Le montant est trop grand");
    if (!faute.isEmpty()) {
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"), faute);
        txtMontant->setFocus();
        return;
    }
    // Set just before accept(), so montant() is meaningful only after the dialog was accepted.
    montant_ = m.dixMilliemes;
    accept();
}

// ---------------------------------------------------------------- les comptes du budget

frmComptesBudget::frmComptesBudget(const std::vector<Entree> &comptes, const std::vector<std::int64_t> &exclus,
                                   QWidget *parent)
    : QDialog(parent), comptes_(comptes) {
    setWindowTitle(QStringLiteral("Comptes du budget"));
    auto *colonne = new QVBoxLayout(this);
    lblExplication = new QLabel(QStringLiteral("Les comptes &cochés comptent dans le budget ; les transactions\n"
                                               "d'un compte qui n'existe plus comptent toujours."),
                                this);
    colonne->addWidget(lblExplication);
    lstComptes = new QListWidget(this);
    lblExplication->setBuddy(lstComptes);
    // Row k of the list is account k of comptes_; exclus() depends on it, so the list must not be
    // sorted or filtered.
    for (const Entree &c : comptes) {
        auto *i = new QListWidgetItem(c.nom, lstComptes);
        i->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // A ticked account counts in the budget. The exclusions hold identifiers, so an identifier
        // found there gives an unticked box.
        i->setCheckState(std::find(exclus.begin(), exclus.end(), c.id) == exclus.end() ? Qt::Checked : Qt::Unchecked);
    }
    colonne->addWidget(lstComptes);
    auto *boutons = new QDialogButtonBox(this);
    cmdOK = boutons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cmdAnnuler = boutons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cmdOK->setDefault(true);
    colonne->addWidget(boutons);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdAnnuler, &QPushButton::clicked, this, &QDialog::reject);
    resize(400, 240);
}

// Returns the identifiers of the unticked accounts in the order of the list, which is not
// necessarily sorted; the caller sorts before comparing.
std::vector<std::int64_t> frmComptesBudget::exclus() const {
    std::vector<std::int64_t> ids;
    for (int k = 0; k < lstComptes->count(); ++k)
        if (lstComptes->item(k)->checkState() != Qt::Checked) ids.push_back(comptes_[static_cast<std::size_t>(k)].id);
    return ids;
}

// ---------------------------------------------------------------- la fenêtre

frmBudget::frmBudget(ModBD &bd_, BoitesMessages &boites_, std::function<void()> apres, QDate jour, QWidget *parent)
    : QWidget(parent), bd(bd_), boites(boites_), apresEcriture(std::move(apres)), aujourdhui(jour),
      mois_(MoisDe(jour.isValid() ? jour : QDate::currentDate())) {
    setWindowTitle(QStringLiteral("Budget"));
    setWindowFlag(Qt::Window);
    setMinimumSize(640, 400);
    resize(860, 520);

    auto *principal = new QVBoxLayout(this);
    auto *haut = new QHBoxLayout;
    cmdMoisPrecedent = new QPushButton(QStringLiteral("◀"), this);
    cmdMoisPrecedent->setToolTip(QStringLiteral("Mois précédent (Alt+Gauche)"));
    cmdMoisPrecedent->setAccessibleName(QStringLiteral("Mois précédent"));
    cmdMoisPrecedent->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    cmdMoisSuivant = new QPushButton(QStringLiteral("▶"), this);
    cmdMoisSuivant->setToolTip(QStringLiteral("Mois suivant (Alt+Droite)"));
    cmdMoisSuivant->setAccessibleName(QStringLiteral("Mois suivant"));
    cmdMoisSuivant->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    for (QPushButton *b : {cmdMoisPrecedent, cmdMoisSuivant}) b->setFixedWidth(36);
    lblMois = new QLabel(this);
    QFont gras = lblMois->font();
    gras.setBold(true);
    // La police commune est donnée en pixels ou en points : agrandie dans son unité.
    if (gras.pixelSize() > 0) gras.setPixelSize(gras.pixelSize() * 6 / 5);
    else if (gras.pointSizeF() > 0) gras.setPointSizeF(gras.pointSizeF() * 1.2);
    lblMois->setFont(gras);
    lblMois->setAlignment(Qt::AlignCenter);
    // The minimum width is measured on a long month name in the enlarged bold font, plus a margin,
    // so that the arrows hold their place while the months go by.
    lblMois->setMinimumWidth(QFontMetrics(gras).horizontalAdvance(QStringLiteral("septembre 2027")) + 24);
    cmdCeMois = new QPushButton(QStringLiteral("Ce &mois-ci"), this);
    cmdComptes = new QPushButton(QStringLiteral("Comptes du &budget…"), this);
    haut->addWidget(cmdMoisPrecedent);
    haut->addWidget(lblMois);
    haut->addWidget(cmdMoisSuivant);
    haut->addSpacing(8);
    haut->addWidget(cmdCeMois);
    haut->addStretch();
    haut->addWidget(cmdComptes);
    principal->addLayout(haut);

    tabBudget = new QTabWidget(this);
    auto *pageMois = new QWidget(tabBudget);
    auto *colMois = new QVBoxLayout(pageMois);
    tblMois = nouveauTableau(pageMois, QStringLiteral("Budget du mois"));
    tblMois->setColumnCount(NbColonnes);
    tblMois->setHorizontalHeaderLabels({QStringLiteral("Catégorie"), QStringLiteral("Prévu"), QStringLiteral("Réalisé"),
                                        QStringLiteral("Reste"), QStringLiteral("Utilisé"), QStringLiteral("À ce rythme")});
    // The view does not take ownership of a delegate; the table as its parent destroys it.
    tblMois->setItemDelegateForColumn(ColUtilise, new DelegueBarre(tblMois));
    tblMois->horizontalHeaderItem(ColPrevu)->setToolTip(QStringLiteral("Double-clic ou Entrée : changer le montant prévu"));
    tblMois->horizontalHeaderItem(ColRythme)->setToolTip(
        QStringLiteral("La fin du mois au rythme actuel : réalisé ÷ jours écoulés × jours du mois"));
    // eventFilter() thus sees the keys before the table does and can give Enter and Delete their
    // own meaning.
    tblMois->installEventFilter(this);
    colMois->addWidget(tblMois);
    lblNotes = new QLabel(pageMois);
    lblNotes->setWordWrap(true);
    colMois->addWidget(lblNotes);
    tabBudget->addTab(pageMois, QStringLiteral("Mois"));

    auto *pageAnnee = new QWidget(tabBudget);
    auto *colAnnee = new QVBoxLayout(pageAnnee);
    tblAnnee = nouveauTableau(pageAnnee, QStringLiteral("Budget de l'année"));
    colAnnee->addWidget(tblAnnee);
    lblNotesAnnee = new QLabel(pageAnnee);
    lblNotesAnnee->setWordWrap(true);
    colAnnee->addWidget(lblNotesAnnee);
    tabBudget->addTab(pageAnnee, QStringLiteral("Année"));
    principal->addWidget(tabBudget);

    auto *bas = new QHBoxLayout;
    cmdNouveau = new QPushButton(QStringLiteral("&Nouveau budget…"), this);
    cmdRetirer = new QPushButton(QStringLiteral("&Retirer le budget…"), this);
    cmdFermer = new QPushButton(QStringLiteral("&Fermer"), this);
    bas->addWidget(cmdNouveau);
    bas->addWidget(cmdRetirer);
    bas->addStretch();
    bas->addWidget(cmdFermer);
    principal->addLayout(bas);

    connect(cmdMoisPrecedent, &QPushButton::clicked, this, &frmBudget::cmdMoisPrecedent_Click);
    connect(cmdMoisSuivant, &QPushButton::clicked, this, &frmBudget::cmdMoisSuivant_Click);
    connect(cmdCeMois, &QPushButton::clicked, this, &frmBudget::cmdCeMois_Click);
    connect(cmdComptes, &QPushButton::clicked, this, &frmBudget::cmdComptes_Click);
    connect(cmdNouveau, &QPushButton::clicked, this, &frmBudget::cmdNouveau_Click);
    connect(cmdRetirer, &QPushButton::clicked, this, &frmBudget::cmdRetirer_Click);
    connect(cmdFermer, &QPushButton::clicked, this, &QWidget::close);
    // A double-click acts in the planned column only; elsewhere on the row it changes nothing.
    connect(tblMois, &QTableWidget::cellDoubleClicked, this, [this](int r, int c) {
        if (c == ColPrevu) ModifierPrevu(r);
    });
    // The button follows the current row. ligneBudget() gives null for no row, a total or an
    // unknown category, and a row with no plan has nothing to remove.
    connect(tblMois, &QTableWidget::currentCellChanged, this, [this](int r) {
        const LigneBudget *l = ligneBudget(r);
        cmdRetirer->setEnabled(l && l->prevu);
    });
    // The year is read only when its tab is shown and its figures are out of date, so moving
    // between months on the first tab does not cost a reading of the whole year.
    connect(tabBudget, &QTabWidget::currentChanged, this, [this] {
        if (tabBudget->currentIndex() == 1 && !anneeAJour) montrerAnnee();
    });
    // A plain window, unlike a QDialog, does not close on Escape by itself.
    auto *echap = new QAction(this);
    echap->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(echap, &QAction::triggered, this, &QWidget::close);
    addAction(echap);
}

frmBudget::~frmBudget() = default;

void frmBudget::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Centred on the first showing only: afterwards the window reappears where the user left it.
    if (!centree) {
        centree = true;
        CentrerSurEcran(this);
    }
    // Chaque apparition relit le fichier : rien de ce qui est montré n'est resté d'avant.
    Actualiser();
    // Le clavier dans le tableau : Entrée y change le prévu de la ligne.
    tblMois->setFocus();
    // Done after Actualiser(), which fills the rows. A selection that already exists is kept;
    // otherwise the first row becomes current so that Enter has something to act on.
    if (tblMois->currentRow() < 0 && tblMois->rowCount() > 0) tblMois->setCurrentCell(0, ColPrevu);
}

// Returning true keeps the key from the table. Enter and F2 are consumed even with no current row;
// any other key goes on to the table as usual.
bool frmBudget::eventFilter(QObject *objet, QEvent *event) {
    if (objet == tblMois && event->type() == QEvent::KeyPress) {
        const int touche = static_cast<QKeyEvent *>(event)->key();
        if (touche == Qt::Key_Return || touche == Qt::Key_Enter || touche == Qt::Key_F2) {
            if (tblMois->currentRow() >= 0) ModifierPrevu(tblMois->currentRow());
            return true;
        }
        if (touche == Qt::Key_Delete) {
            // The same path as the button. A key can arrive on a row for which the button is
            // disabled, so cmdRetirer_Click() checks the row again.
            cmdRetirer_Click();
            return true;
        }
    }
    return QWidget::eventFilter(objet, event);
}

// Every change of month passes here. The month is held between January of year 1 and December
// 9999, then everything is read again.
void frmBudget::choisirMois(MoisBudget mois) {
    mois_ = std::clamp(mois, MoisDe(1, 1), MoisDe(9999, 12));
    Actualiser();
}

void frmBudget::cmdMoisPrecedent_Click() { choisirMois(mois_ - 1); }
void frmBudget::cmdMoisSuivant_Click() { choisirMois(mois_ + 1); }
// When the window was given no valid day, the system's date is used, as for the first month shown.
void frmBudget::cmdCeMois_Click() { choisirMois(MoisDe(aujourdhui.isValid() ? aujourdhui : QDate::currentDate())); }

// Reads the month again and redraws. The title and the arrows are set before the reading, so they
// are right even when it fails. On failure the figures are emptied, the table is cleared and the
// year is not touched. On success the year is only marked out of date, and read at once if its tab
// is in view.
void frmBudget::Actualiser() {
    // Set by apresEcritureFaite() while the other windows refresh: a call that comes back here
    // meanwhile would only repeat the reading that follows.
    if (enEcriture) return;
    const int annee = AnneeDe(mois_);
    lblMois->setText(TexteMoisLong(mois_));
    cmdMoisPrecedent->setEnabled(mois_ > MoisDe(1, 1));
    cmdMoisSuivant->setEnabled(mois_ < MoisDe(9999, 12));
    cmdCeMois->setEnabled(mois_ != MoisDe(aujourdhui.isValid() ? aujourdhui : QDate::currentDate()));
    try {
        chiffres_ = LireBudgetMois(bd, mois_);
    } catch (const ErreurBD &e) {
        // Emptied along with the table, so that ligneBudget() and ligneDe() do not answer from the
        // month shown before.
        chiffres_ = BudgetMois{};
        chiffres_.mois = mois_;
        tblMois->setRowCount(0);
        AfficherErreurBD(boites, this, QStringLiteral("Le budget n'a pas pu être lu"), e);
        return;
    } catch (const Refus &r) {
        // Une table du budget faite par un autre programme : la fenêtre reste vide, le reste marche.
        chiffres_ = BudgetMois{};
        chiffres_.mois = mois_;
        tblMois->setRowCount(0);
        AfficherRefus(boites, this, QStringLiteral("Le budget n'a pas pu être lu"), r);
        return;
    }
    montrerMois();
    anneeAJour = false;
    tabBudget->setTabText(1, QStringLiteral("Année %1").arg(annee));
    if (tabBudget->currentIndex() == 1) montrerAnnee();
}

// From a table row to its budget line. Null for a negative row, for the two totals (they come
// after the last line) and for a category that does not exist, so callers need one test. The
// pointer goes into chiffres_ and does not outlive the next Actualiser().
const LigneBudget *frmBudget::ligneBudget(int r) const {
    if (r < 0 || r >= static_cast<int>(chiffres_.lignes.size())) return nullptr;
    const LigneBudget &l = chiffres_.lignes[static_cast<std::size_t>(r)];
    return l.autre ? nullptr : &l;
}

// The row of a category, or -1 when the month has no line for it. Passing nullopt looks for the
// line without a category; lines of categories that do not exist are skipped.
int frmBudget::ligneDe(const CategorieBudget &categorie) const {
    for (std::size_t k = 0; k < chiffres_.lignes.size(); ++k)
        if (!chiffres_.lignes[k].autre && chiffres_.lignes[k].idCategorie == categorie) return static_cast<int>(k);
    return -1;
}

// Redraws the table from chiffres_ without reading the file. The budget lines keep their order, so
// that row r is line r, and the two totals come last: ligneBudget() depends on this.
void frmBudget::montrerMois() {
    const BudgetMois &b = chiffres_;
    // True only when the month shown contains today; the projection to the end of the month makes
    // no sense for another one.
    const bool courant = aujourdhui.isValid() && MoisDe(aujourdhui) == b.mois;
    // The selection is remembered by row number and put back at the end: after a change of month
    // it may fall on another category.
    const int ligneAvant = tblMois->currentRow();
    tblMois->setRowCount(static_cast<int>(b.lignes.size()) + 2);
    const auto remplir = [&](int r, const QString &nom, SensBudget sens, std::optional<std::int64_t> prevu,
                             std::int64_t realise, bool total, const QString &infobulle) {
        QFont f = tblMois->font();
        f.setBold(total);
        // What is left to spend: 500 planned and 620 spent give -120, shown in red for an expense.
        // Without a plan the value is computed but the cell stays empty.
        const std::int64_t reste = prevu.value_or(0) - realise;
        const Etat e = etat(sens, prevu, realise);
        // Written in column order, because cell c goes into column c below and the Col… constants
        // index this array.
        QTableWidgetItem *cells[NbColonnes] = {
            cellule(nom, false),
            cellule(prevu ? texteMontant(*prevu) : QStringLiteral("—"), true),
            cellule(texteMontant(realise), true),
            cellule(prevu ? texteMontant(reste) : QString(), true),
            cellule(e.texte, false),
            cellule(QString(), true),
        };
        // A screen reader would stumble on the dash, so it gets words instead.
        if (!prevu) cells[ColPrevu]->setData(Qt::AccessibleTextRole, QStringLiteral("pas de budget"));
        if (prevu && reste < 0 && sens == SensBudget::Depense) cells[ColReste]->setForeground(kRouge);
        // Without a share neither role is set, and the delegate leaves out the bar.
        if (e.part) {
            cells[ColUtilise]->setData(RolePart, *e.part);
            cells[ColUtilise]->setData(RoleCouleur, e.couleur);
        }
        cells[ColUtilise]->setData(Qt::AccessibleTextRole, e.phrase);
        cells[ColUtilise]->setToolTip(QStringLiteral("%1 : %2").arg(nom, e.phrase));
        // Au rythme actuel : pour les dépenses seulement (un revenu arrive d'un coup, le salaire
        // du premier jour ne se multiplie pas).
        if (courant && sens == SensBudget::Depense) {
            // By the rule in the column's tooltip, 300 spent after 10 days of a 30-day month gives
            // 900. When there is no value the cell stays empty.
            const std::optional<std::int64_t> rythme = ARythme(realise, b.mois, aujourdhui);
            if (rythme) {
                cells[ColRythme]->setText(texteMontant(*rythme));
                cells[ColRythme]->setToolTip(QStringLiteral("à ce rythme : %1").arg(texteMontant(*rythme)));
                cells[ColRythme]->setData(Qt::AccessibleTextRole, QStringLiteral("à ce rythme : %1").arg(texteMontant(*rythme)));
                // Red as a warning: at this pace the month would end above the plan, even if it is
                // not exceeded yet.
                if (prevu && sens == SensBudget::Depense && *rythme > *prevu) cells[ColRythme]->setForeground(kRouge);
            }
        }
        if (!infobulle.isEmpty()) cells[ColPrevu]->setToolTip(infobulle);
        for (int c = 0; c < NbColonnes; ++c) {
            cells[c]->setFont(f);
            // The table takes ownership of the item and deletes the one it replaces, so a redraw
            // needs no clearing first.
            tblMois->setItem(r, c, cells[c]);
        }
    };
    int r = 0;
    for (const LigneBudget &l : b.lignes) {
        QString infobulle;
        // The tooltip tells apart a category that cannot have a budget, an amount set for this
        // month alone, and the ordinary case. The first matches the rows that ligneBudget()
        // refuses.
        if (l.autre) infobulle = QStringLiteral("Cette catégorie n'existe pas : elle ne peut pas avoir de budget.");
        else if (l.prevu && l.prevu->ceMoisSeulement)
            infobulle = QStringLiteral("Montant propre à %1 (double-clic pour le changer)").arg(TexteMoisLong(b.mois));
        else infobulle = QStringLiteral("Double-clic pour changer le montant prévu");
        const QString nom = l.sens == SensBudget::Revenu ? QStringLiteral("%1 (revenu)").arg(l.nom) : l.nom;
        remplir(r++, nom, l.sens, l.prevu ? std::optional(l.prevu->montant) : std::nullopt, l.realise(), false, infobulle);
    }
    // A planned total of zero is passed as no plan: the row shows a dash and « hors budget »
    // rather than a share of nothing.
    remplir(r++, QStringLiteral("Total des dépenses"), SensBudget::Depense,
            b.depenses.prevu != 0 ? std::optional(b.depenses.prevu) : std::nullopt, b.depenses.realise, true, {});
    remplir(r++, QStringLiteral("Total des revenus"), SensBudget::Revenu,
            b.revenus.prevu != 0 ? std::optional(b.revenus.prevu) : std::nullopt, b.revenus.realise, true, {});
    tblMois->setColumnHidden(ColRythme, !courant);
    ajusterColonnes(tblMois);
    // A floor of 230 pixels keeps room for the bar and its words even when the texts are short.
    tblMois->setColumnWidth(ColUtilise, std::max(tblMois->columnWidth(ColUtilise), 230));
    // The new month may have fewer rows than the old one; a row that is now out of range is not
    // selected again.
    if (ligneAvant >= 0 && ligneAvant < tblMois->rowCount()) tblMois->setCurrentCell(ligneAvant, ColPrevu);
    // Worked out here as well, because currentCellChanged stays silent when the same cell remains
    // current, although its line may have gained or lost its budget.
    const LigneBudget *choisie = ligneBudget(tblMois->currentRow());
    cmdRetirer->setEnabled(choisie && choisie->prevu);

    // One sentence for each thing that the figures leave out or that slows the reading; those that
    // do not apply are not written, and the label disappears when none does.
    QStringList notes;
    if (b.nbSansDate > 0)
        notes << QStringLiteral("%1 de %2 dont la date n'est pas un vrai jour %3 pas comptée%4.")
                     .arg(combien(b.nbSansDate, QStringLiteral("transaction"), QStringLiteral("transactions")),
                          TexteMoisLong(b.mois), b.nbSansDate > 1 ? QStringLiteral("ne sont") : QStringLiteral("n'est"),
                          b.nbSansDate > 1 ? QStringLiteral("s") : QString());
    if (b.nbHorsDesMois > 0)
        notes << QStringLiteral("%1 sans date %2 dans aucun mois.")
                     .arg(combien(b.nbHorsDesMois, QStringLiteral("transaction"), QStringLiteral("transactions")),
                          b.nbHorsDesMois > 1 ? QStringLiteral("ne sont") : QStringLiteral("n'est"));
    if (b.nbVirements > 0) notes << noteVirements(b.nbVirements);
    if (b.nbComptesExclus > 0)
        notes << QStringLiteral("%1 hors du budget (« Comptes du budget… »).")
                     .arg(combien(b.nbComptesExclus, QStringLiteral("compte"), QStringLiteral("comptes")));
    if (!b.parIndex)
        notes << QStringLiteral("Ce fichier n'a pas l'index des dates : chaque mois est lu dans tout le fichier "
                                "(« kesmar-base verifier --reparer » l'ajoute).");
    lblNotes->setText(notes.join(u'\n'));
    lblNotes->setVisible(!notes.isEmpty());
}

// Reads and redraws the whole year of the month shown. Each category takes two rows, planned above
// realised, and the two totals close the table in the same form.
void frmBudget::montrerAnnee() {
    const int annee = AnneeDe(mois_);
    BudgetAnnee a;
    try {
        a = LireBudgetAnnee(bd, annee);
    } catch (const ErreurBD &e) {
        tblAnnee->setRowCount(0);
        AfficherErreurBD(boites, this, QStringLiteral("Le budget de l'année n'a pas pu être lu"), e);
        return;
    } catch (const Refus &r) {
        tblAnnee->setRowCount(0);
        AfficherRefus(boites, this, QStringLiteral("Le budget de l'année n'a pas pu être lu"), r);
        return;
    }
    // Set only once the reading has succeeded: after a failure the next visit to the tab tries
    // again.
    anneeAJour = true;
    const QLocale loc;
    // Fifteen columns: the name, the word Prévu or Réalisé, the twelve months, then the year. The
    // fixed column numbers used below come from this order.
    QStringList entetes{QStringLiteral("Catégorie"), QString()};
    for (int k = 1; k <= 12; ++k) entetes << loc.standaloneMonthName(k, QLocale::ShortFormat);
    entetes << QStringLiteral("Année");
    tblAnnee->clear();
    tblAnnee->setColumnCount(static_cast<int>(entetes.size()));
    tblAnnee->setHorizontalHeaderLabels(entetes);
    // Two rows for each category and four for the two totals: 5 categories make 14 rows.
    tblAnnee->setRowCount(static_cast<int>(a.lignes.size()) * 2 + 4);
    int r = 0;
    // Writes one pair of rows at r and r + 1, then moves r on by two. r is captured by reference,
    // so successive calls fill the table from top to bottom.
    const auto paire = [&](const QString &nom, SensBudget sens, const std::array<std::optional<std::int64_t>, 12> &prevu,
                           const std::array<std::int64_t, 12> &realise, std::optional<std::int64_t> totalPrevu,
                           std::int64_t totalRealise, bool total) {
        QFont f = tblAnnee->font();
        f.setBold(total);
        const auto poser = [&](int ligne, int c, QTableWidgetItem *i) {
            i->setFont(f);
            tblAnnee->setItem(ligne, c, i);
        };
        poser(r, 0, cellule(nom, false));
        poser(r, 1, cellule(QStringLiteral("Prévu"), false));
        poser(r + 1, 0, cellule(QString(), false));
        poser(r + 1, 1, cellule(QStringLiteral("Réalisé"), false));
        for (int k = 0; k < 12; ++k) {
            const auto &p = prevu[static_cast<std::size_t>(k)];
            // Month k goes in column 2 + k: January in 2, December in 13, and the year in 14. A
            // month without a plan stays blank, which is not the same as a plan of zero.
            poser(r, 2 + k, cellule(p ? texteMontant(*p) : QString(), true));
            auto *c = cellule(texteMontant(realise[static_cast<std::size_t>(k)]), true);
            // Strictly above: a month spent exactly to the plan is not red, and a month without a
            // plan is not judged.
            if (p && sens == SensBudget::Depense && realise[static_cast<std::size_t>(k)] > *p) c->setForeground(kRouge);
            poser(r + 1, 2 + k, c);
        }
        poser(r, 14, cellule(totalPrevu ? texteMontant(*totalPrevu) : QString(), true));
        auto *c = cellule(texteMontant(totalRealise), true);
        if (totalPrevu && sens == SensBudget::Depense && totalRealise > *totalPrevu) c->setForeground(kRouge);
        poser(r + 1, 14, c);
        r += 2;
    };
    for (const LigneAnnee &l : a.lignes) {
        // The yearly plan is shown if at least one month has one; otherwise the cell stays blank
        // instead of showing a sum of nothing.
        const bool aPrevu = std::any_of(l.prevu.begin(), l.prevu.end(), [](const auto &p) { return p.has_value(); });
        paire(l.sens == SensBudget::Revenu ? QStringLiteral("%1 (revenu)").arg(l.nom) : l.nom, l.sens, l.prevu, l.realise,
              aPrevu ? std::optional(l.totalPrevu()) : std::nullopt, l.totalRealise(), false);
    }
    // paire wants one array per kind of amount, while the totals come as one record per month:
    // they are taken apart here.
    std::array<std::optional<std::int64_t>, 12> pd{}, pr{};
    std::array<std::int64_t, 12> rd{}, rr{};
    for (std::size_t k = 0; k < 12; ++k) {
        pd[k] = a.depenses[k].prevu;
        rd[k] = a.depenses[k].realise;
        pr[k] = a.revenus[k].prevu;
        rr[k] = a.revenus[k].realise;
    }
    paire(QStringLiteral("Total des dépenses"), SensBudget::Depense, pd, rd, a.depensesAnnee.prevu, a.depensesAnnee.realise, true);
    paire(QStringLiteral("Total des revenus"), SensBudget::Revenu, pr, rr, a.revenusAnnee.prevu, a.revenusAnnee.realise, true);
    ajusterColonnes(tblAnnee);
    QStringList notes;
    if (a.nbSansDate > 0)
        notes << QStringLiteral("%1 de %2 dont la date n'est pas un vrai jour %3 pas comptée%4.")
                     .arg(combien(a.nbSansDate, QStringLiteral("transaction"), QStringLiteral("transactions")),
                          QString::number(annee), a.nbSansDate > 1 ? QStringLiteral("ne sont") : QStringLiteral("n'est"),
                          a.nbSansDate > 1 ? QStringLiteral("s") : QString());
    if (a.nbHorsDesMois > 0)
        notes << QStringLiteral("%1 sans date %2 dans aucun mois.")
                     .arg(combien(a.nbHorsDesMois, QStringLiteral("transaction"), QStringLiteral("transactions")),
                          a.nbHorsDesMois > 1 ? QStringLiteral("ne sont") : QStringLiteral("n'est"));
    if (a.nbVirements > 0) notes << noteVirements(a.nbVirements);
    if (!a.parIndex)
        notes << QStringLiteral("Ce fichier n'a pas l'index des dates : l'année est lue dans tout le fichier "
                                "(« kesmar-base verifier --reparer » l'ajoute).");
    lblNotesAnnee->setText(notes.join(u'\n'));
    // Hidden when there is nothing to say, so that the table takes the room.
    lblNotesAnnee->setVisible(!notes.isEmpty());
}

// Called after each write that succeeded, and not after a refusal or an error.
void frmBudget::apresEcritureFaite() {
    // Les autres fenêtres d'abord (la principale nous relirait aussi) ; puis une seule relecture.
    enEcriture = true;
    // The callback is optional, and calling an empty std::function would throw.
    if (apresEcriture) apresEcriture();
    enEcriture = false;
    Actualiser();
}

// Opens the dialog on the plan of row r and saves the answer. True only if something was written;
// false for a row that cannot have a budget, a cancelled dialog or a failed write.
bool frmBudget::ModifierPrevu(int r) {
    const LigneBudget *l = ligneBudget(r);
    if (!l) return false;
    // The empty list puts the dialog in its fixed-category mode.
    frmPrevuBudget q(boites, mois_, {l->idCategorie, l->nom}, l->prevu, {}, this);
    // Sans budget : le sens que ses lignes laissent voir (un salaire est un revenu).
    q.chkRevenu->setChecked(l->sens == SensBudget::Revenu);
    if (q.exec() != QDialog::Accepted) return false;
    try {
        // The dialog's month goes along with the choice « ce mois seulement »: it is either the
        // one month concerned or the first month of the recurring amount.
        DefinirBudget(bd, q.categorie(), q.montant(), q.sens(), mois_, q.ceMoisSeulement());
    } catch (const Refus &e) {
        AfficherRefus(boites, this, QStringLiteral("Le budget n'a pas été enregistré"), e);
        return false;
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Le budget n'a pas été enregistré"), e);
        return false;
    }
    apresEcritureFaite();
    return true;
}

// Offers the categories that have no plan for the month shown, whether they have no line at all or
// a line with spending only. Those already planned are changed by a double-click instead.
void frmBudget::cmdNouveau_Click() {
    std::vector<frmPrevuBudget::Choix> choix;
    try {
        for (const Entree &e : bd.LireCategories())
            if (ligneDe(CategorieBudget(e.id)) < 0 || !chiffres_.lignes[static_cast<std::size_t>(ligneDe(e.id))].prevu)
                choix.push_back({CategorieBudget(e.id), e.nom});
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les catégories n'ont pas pu être lues"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les catégories n'ont pas pu être lues"), r);
        return;
    }
    // The absence of a category can be budgeted too. It is not among the categories read from the
    // database, so it is added by hand, last in the list.
    const int sans = ligneDe(std::nullopt);
    if (sans < 0 || !chiffres_.lignes[static_cast<std::size_t>(sans)].prevu) choix.push_back({std::nullopt, kSansCategorie});
    // The dialog takes an empty list to mean a fixed category, and choix.front() needs at least
    // one entry: this case must stop here.
    if (choix.empty()) {
        boites.Afficher(this, BoitesMessages::Icone::Information, QStringLiteral("Information"),
                        QStringLiteral("Toutes les catégories ont déjà un budget pour %1 : double-cliquez sur "
                                       "un montant prévu pour le changer.")
                            .arg(TexteMoisLong(mois_)));
        return;
    }
    // The first choice also serves as the category returned when the combo box has no current
    // entry.
    frmPrevuBudget q(boites, mois_, choix.front(), std::nullopt, choix, this);
    if (q.exec() != QDialog::Accepted) return;
    try {
        DefinirBudget(bd, q.categorie(), q.montant(), q.sens(), mois_, q.ceMoisSeulement());
    } catch (const Refus &e) {
        AfficherRefus(boites, this, QStringLiteral("Le budget n'a pas été enregistré"), e);
        return;
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Le budget n'a pas été enregistré"), e);
        return;
    }
    apresEcritureFaite();
}

// Removes the plan of the current row, with one of two scopes. An amount set for this month goes
// alone, and the monthly one applies again; a monthly amount takes with it the category's whole
// budget, for every month. The question put to the user states which.
void frmBudget::cmdRetirer_Click() {
    const LigneBudget *l = ligneBudget(tblMois->currentRow());
    // The Delete key can bring a total, or a row without a plan, as far as here.
    if (!l || !l->prevu) return;
    const bool ceMois = l->prevu->ceMoisSeulement;
    const QString question =
        ceMois ? QStringLiteral("Retirer le montant propre à %1 de « %2 » ? Le montant mensuel, s'il y en a un, "
                                "s'appliquera de nouveau.")
                     .arg(TexteMoisLong(mois_), l->nom)
               : QStringLiteral("Retirer tout le budget de « %1 », pour tous les mois ?").arg(l->nom);
    if (!boites.DemanderOuiNon(this, QStringLiteral("Confirmation"), question)) return;
    try {
        // A month limits the removal to that month's amount; nullopt removes everything for the
        // category.
        SupprimerBudget(bd, l->idCategorie, ceMois ? std::optional(mois_) : std::nullopt);
    } catch (const Refus &e) {
        AfficherRefus(boites, this, QStringLiteral("Le budget n'a pas été retiré"), e);
        return;
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Le budget n'a pas été retiré"), e);
        return;
    }
    apresEcritureFaite();
}

// Reads the accounts and the present exclusions first, and shows the dialog only if both readings
// succeed: a partial list could be saved back as a wrong set of exclusions.
void frmBudget::cmdComptes_Click() {
    std::vector<Entree> comptes;
    std::vector<std::int64_t> exclus;
    try {
        comptes = bd.LireComptes();
        exclus = ComptesExclusDuBudget(bd);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les comptes n'ont pas pu être lus"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les comptes du budget n'ont pas pu être lus"), r);
        return;
    }
    frmComptesBudget q(comptes, exclus, this);
    if (q.exec() != QDialog::Accepted) return;
    std::vector<std::int64_t> nouveaux = q.exclus();
    // Vectors compare position by position, and the dialog gives the order of its list: sorting
    // removes differences of order from the new list. If the two are equal, nothing is written and
    // no window is refreshed.
    std::sort(nouveaux.begin(), nouveaux.end());
    if (nouveaux == exclus) return;
    try {
        // The complete new list is passed, not the difference from the old one; an empty list
        // means that no listed account is excluded.
        ExclureComptesDuBudget(bd, nouveaux);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les comptes du budget n'ont pas été enregistrés"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les comptes du budget n'ont pas été enregistrés"), r);
        return;
    }
    apresEcritureFaite();
}

}  // namespace kesmar
