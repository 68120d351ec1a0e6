// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmGraphiques.h"

#include "dialoguesFichier.h"
#include "montants.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsEffect>
#include <QGraphicsRectItem>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QSvgGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kesmar {

namespace {

const QColor kCouleurDepots(0x2e, 0x7d, 0x32), kCouleurRetraits(0xc6, 0x28, 0x28), kCouleurLigne(0x1f, 0x4e, 0x9a);

// Amounts are whole ten-thousandths of a dollar: 12345600 becomes 1234.56. The double only places
// shapes on the axes; displayed amounts are formatted from the integer, so no rounding reaches the
// text.
double dollars(std::int64_t dixMilliemes) { return static_cast<double>(dixMilliemes) / 10000.0; }

QString texteMois(const QDate &d) { return QLocale().toString(d, QStringLiteral("MMMM yyyy")); }

// Les lecteurs d'écran prennent un QWidget nu pour un « remplissage » : la fenêtre des
// graphiques se dit fenêtre.
QAccessibleInterface *accessibleGraphiques(const QString &classe, QObject *objet) {
    if (classe == QLatin1String("kesmar::frmGraphiques") && objet && objet->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(objet), QAccessible::Window);
    return nullptr;
}

// The part is a fraction of 1: 0.256 gives 25.6 with one decimal, in the locale's number format.
// The no-break space keeps the sign on the same line as its number.
QString textePart(double part) { return QLocale().toString(part * 100.0, 'f', 1) + QStringLiteral("\u00a0%"); }

// French plural rule: 0 and 1 both take the singular, and the plural starts at 2.
QString combien(std::int64_t n, const QString &singulier, const QString &pluriel) {
    return QStringLiteral("%1 %2").arg(QLocale().toString(static_cast<qlonglong>(n)), n > 1 ? pluriel : singulier);
}

// Un axe des montants : des dollars ronds, à la française (la locale du graphique).
// Les bornes de l'axe des montants (zéro compris, nombres ronds), posées seulement si elles
// changent : chaque changement refait la mise en page du graphique.
void bornerAxe(QValueAxis *axe, double mini, double maxi) {
    mini = std::min(mini, 0.0);
    maxi = std::max(maxi, 0.0);
    // With no amounts, or only tiny ones, the range would be empty or nearly so; 0 to 0 becomes 0
    // to 1, which leaves the rounding below a usable width.
    if (maxi - mini < 1) maxi = mini + 1;
    // The rounding is tried on a scratch axis attached to no chart. applyNiceNumbers may change
    // both the range and the number of ticks, so both are compared with the real axis, which is
    // touched only where they differ.
    QValueAxis rond;
    rond.setRange(mini, maxi);
    rond.setTickCount(7);
    rond.applyNiceNumbers();
    if (axe->tickCount() != rond.tickCount()) axe->setTickCount(rond.tickCount());
    if (axe->min() != rond.min() || axe->max() != rond.max()) axe->setRange(rond.min(), rond.max());
}

// The returned axis has no owner yet; the caller hands it over with QChart::addAxis. The label
// format shows no decimals, which suits the round bounds set by bornerAxe.
QValueAxis *axeMontants(double mini, double maxi) {
    auto *axe = new QValueAxis;
    bornerAxe(axe, mini, maxi);
    axe->setLabelFormat(QStringLiteral("%.0f $"));
    return axe;
}

// Le tableau : cellules en lecture seule, montants à droite ; Ctrl+C copie la sélection
// (tabulations et sauts de ligne, pour un tableur) et non la seule cellule courante.
class TableauCopiable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;

protected:
    // Only the copy shortcut is handled here; other keys keep the table's usual behaviour. The
    // copied text covers the smallest rectangle holding the whole selection.
    void keyPressEvent(QKeyEvent *event) override {
        if (event != QKeySequence::Copy) {
            QTableWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        const QModelIndexList choisis = selectionModel()->selectedIndexes();
        // The event has already been accepted, so with nothing selected the shortcut does nothing
        // and the clipboard keeps its content.
        if (choisis.isEmpty()) return;
        // The bounds start inverted, beyond the last row and column on one side and at -1 on the
        // other, so the first selected cell sets all four.
        int h = rowCount(), b = -1, g = columnCount(), d = -1;
        for (const QModelIndex &i : choisis) {
            h = std::min(h, i.row()), b = std::max(b, i.row());
            g = std::min(g, i.column()), d = std::max(d, i.column());
        }
        QStringList lignes;
        for (int r = h; r <= b; ++r) {
            QStringList cellules;
            for (int c = g; c <= d; ++c) {
                const QTableWidgetItem *it = item(r, c);
                // An unselected cell inside the rectangle is copied as empty text, so that columns
                // stay aligned once pasted. With A selected at row 0, column 0 and B at row 1,
                // column 2, the lines are A followed by two tabs, then two tabs followed by B. A
                // position that holds no item gives empty text too.
                cellules << (it && it->isSelected() ? it->text() : QString());
            }
            lignes << cellules.join(u'\t');
        }
        QApplication::clipboard()->setText(lignes.join(u'\n') + u'\n');
    }
};

QTableWidget *nouveauTableau(QWidget *parent) {
    auto *t = new TableauCopiable(parent);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::ExtendedSelection);
    t->verticalHeader()->setVisible(false);
    t->setAccessibleName(QStringLiteral("Chiffres du graphique"));
    return t;
}

// Rebuilds the whole table, headers included. A row may have fewer cells than there are headers;
// the missing positions simply get no item.
void remplirTableau(QTableWidget *t, const QStringList &entetes, const QList<QStringList> &lignes) {
    t->clear();
    // The column count has to come before the labels, which are applied only to existing columns,
    // and the row count before setItem, which needs an existing position.
    t->setColumnCount(static_cast<int>(entetes.size()));
    t->setHorizontalHeaderLabels(entetes);
    t->setRowCount(static_cast<int>(lignes.size()));
    for (int r = 0; r < lignes.size(); ++r) {
        for (int c = 0; c < lignes[r].size(); ++c) {
            // The table takes ownership of each item; the next clear() destroys it.
            auto *item = new QTableWidgetItem(lignes[r][c]);
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            t->setItem(r, c, item);
        }
    }
    // La largeur d'une colonne vient de ses textes les plus longs : mesurer chaque cellule
    // (resizeColumnsToContents) coûtait plus que le graphique sur vingt ans de mois.
    const QFontMetrics fm(t->font());
    // Room on both sides of the text, taken from the style's focus margin, so that a text measured
    // at its bare width is not cut off when drawn in its cell.
    const int marges = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 2);
    for (int c = 0; c < t->columnCount(); ++c) {
        // Pointers to the texts avoid copying them for the sort; they stay valid because the rows
        // do not change during the measurement.
        std::vector<const QString *> textes;
        for (const QStringList &l : lignes)
            if (c < l.size()) textes.push_back(&l[c]);
        // Only the four texts with the most characters are measured. Several are kept because, in
        // a proportional font, the one with the most characters is not necessarily the widest.
        // With fewer than four rows, all are measured.
        const auto n = std::min<std::size_t>(textes.size(), 4);
        std::partial_sort(textes.begin(), textes.begin() + static_cast<std::ptrdiff_t>(n), textes.end(),
                          [](const QString *a, const QString *b) { return a->size() > b->size(); });
        // The header's own width is the minimum, so a column of short values, or an empty table,
        // still shows its title.
        int large = t->horizontalHeader()->sectionSizeHint(c);
        for (std::size_t k = 0; k < n; ++k) large = std::max(large, fm.horizontalAdvance(*textes[k]) + marges);
        // De l'air entre les colonnes : des montants serrés se lisent mal.
        t->setColumnWidth(c, large + 28);
    }
}

// The order must follow the values of Onglet: the constructor uses one index for the name, the
// entry in pages and the tab position. The names are read as UTF-8 because of the accent.
const char *const kNomsOnglets[] = {"Solde", "Par mois", "Par catégorie"};

// L'antialiasing seulement où il se voit : les courbes (la ligne et ses points) et les coins
// arrondis du fond. Grilles, axes et barres sont droits : lissés, ils prenaient la moitié de la
// peinture et devenaient flous (deux rangées de pixels pâles au lieu d'une nette). Le texte a
// son propre lissage (TextAntialiasing), qui reste.
class Lissage : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter *peintre) override {
        // The previous hint is put back after drawing, so smoothing does not spread to whatever
        // the same painter draws next.
        const bool avant = peintre->testRenderHint(QPainter::Antialiasing);
        peintre->setRenderHint(QPainter::Antialiasing, true);
        drawSource(peintre);
        peintre->setRenderHint(QPainter::Antialiasing, avant);
    }
};

// Pose le lissage sur les éléments courbes d'un graphique (enfants directs du graphique dans Qt
// Charts). Faux si une série en ligne n'a pas d'élément reconnu : la vue garde alors
// l'antialiasing partout, plutôt qu'une courbe en escalier.
bool lisserLesCourbes(QChart *c) {
    // The line series are counted first, then compared with the items found, to learn whether each
    // curve was recognised. With no line series, 0 equals 0 and the result is true: a bar-only
    // chart needs no smoothing across the view.
    qsizetype lignes = 0;
    for (const QAbstractSeries *s : c->series())
        if (s->type() == QAbstractSeries::SeriesTypeLine) ++lignes;
    qsizetype trouvees = 0;
    for (QGraphicsItem *i : c->childItems()) {
        const QGraphicsObject *o = i->toGraphicsObject();
        // The item is recognised by its class name as text, since its type does not belong to the
        // public Qt Charts interface. A name that no longer matched would make the result false
        // for a chart with a line, not break the drawing.
        const bool courbe = o && o->inherits("LineChartItem");
        // Le fond : un rectangle aux coins arrondis, sous tout le reste.
        const bool fond = i->type() == QGraphicsRectItem::Type && i->zValue() < 0;
        if (courbe) ++trouvees;
        // A chart may be kept from one calculation to the next and come through here again; an
        // item that already has its effect is left alone. The item owns the effect it receives.
        if ((courbe || fond) && !i->graphicsEffect()) i->setGraphicsEffect(new Lissage);
    }
    return trouvees == lignes;
}

}  // namespace

QString PrepositionDe(const QString &nom) {
    // La première lettre sans son accent : « é », « â » sont des voyelles comme les autres.
    const QString base = nom.left(1).normalized(QString::NormalizationForm_D).left(1).toLower();
    const bool voyelle = !base.isEmpty() && QStringLiteral("aeiouy").contains(base);
    return (voyelle ? QStringLiteral("d'") : QStringLiteral("de ")) + nom;
}

QString frmGraphiques::ChoisirImage(QWidget *parent, const QString &propose) {
    QString filtre;
    QString nom = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Enregistrer l'image"), propose,
        QStringLiteral("Image PNG (*.png);;Image SVG (*.svg)"), &filtre);
    // Un nom sans extension prend celle du filtre choisi.
    if (!nom.isEmpty() && QFileInfo(nom).suffix().isEmpty())
        nom += filtre.contains(QLatin1String("svg")) ? QStringLiteral(".svg") : QStringLiteral(".png");
    return nom;
}

frmGraphiques::frmGraphiques(ModBD &bd_, BoitesMessages &boites_, ChoixImage choix, QWidget *parent)
    : QWidget(parent), bd(bd_), boites(boites_), choixImage(std::move(choix)) {
    setWindowTitle(QStringLiteral("Graphiques"));
    setWindowFlag(Qt::Window);
    // Une seule fois pour le programme, à la première fenêtre.
    [[maybe_unused]] static const bool fabrique = (QAccessible::installFactory(accessibleGraphiques), true);
    setMinimumSize(640, 440);
    resize(920, 600);

    auto *principal = new QVBoxLayout(this);
    auto *haut = new QHBoxLayout;
    lblCompte = new QLabel(QStringLiteral("&Compte :"), this);
    cboCompte = new QComboBox(this);
    cboCompte->setMinimumContentsLength(22);
    lblCompte->setBuddy(cboCompte);
    lblAnnee = new QLabel(QStringLiteral("&Année :"), this);
    cboAnnee = new QComboBox(this);
    cboAnnee->setMinimumContentsLength(6);
    lblAnnee->setBuddy(cboAnnee);
    haut->addWidget(lblCompte);
    haut->addWidget(cboCompte);
    haut->addSpacing(16);
    haut->addWidget(lblAnnee);
    haut->addWidget(cboAnnee);
    haut->addStretch();
    principal->addLayout(haut);

    tabGraphiques = new QTabWidget(this);
    for (int o = 0; o < 3; ++o) {
        Page &p = pages[static_cast<std::size_t>(o)];
        auto *page = new QWidget(tabGraphiques);
        auto *colonne = new QVBoxLayout(page);
        p.pile = new QStackedWidget(page);
        p.vue = new QChartView(p.pile);
        p.vue->setRenderHint(QPainter::Antialiasing);
        // Une vue opaque (son fond est peint, sous celui du graphique) : son image n'est pas
        // d'abord remplie de transparent ni tenue avec un canal alpha. Même dessin à l'écran.
        p.vue->setAutoFillBackground(true);
        p.vue->setAccessibleName(QStringLiteral("Graphique « %1 »").arg(QString::fromUtf8(kNomsOnglets[o])));
        p.tableau = nouveauTableau(p.pile);
        // Un tableau sans ligne le dit, comme le graphique, plutôt qu'une grille vide.
        p.lblTableauVide = new QLabel(QStringLiteral("Aucune transaction"), p.tableau->viewport());
        auto *milieu = new QVBoxLayout(p.tableau->viewport());
        milieu->addWidget(p.lblTableauVide, 0, Qt::AlignCenter);
        p.lblTableauVide->hide();
        p.pile->addWidget(p.vue);
        p.pile->addWidget(p.tableau);
        colonne->addWidget(p.pile, 1);
        auto *bas = new QHBoxLayout;
        p.lblEcartees = new QLabel(page);
        p.lblEcartees->setWordWrap(true);
        p.cmdTableau = new QPushButton(QStringLiteral("Voir en &tableau"), page);
        p.cmdImage = new QPushButton(QStringLiteral("&Enregistrer l'image…"), page);
        for (QPushButton *b : {p.cmdTableau, p.cmdImage}) b->setAutoDefault(false);
        bas->addWidget(p.lblEcartees, 1);
        bas->addWidget(p.cmdTableau);
        bas->addWidget(p.cmdImage);
        colonne->addLayout(bas);
        tabGraphiques->addTab(page, QString::fromUtf8(kNomsOnglets[o]));
        connect(p.cmdTableau, &QPushButton::clicked, this, [this, o] { cmdTableau_Click(o); });
        connect(p.cmdImage, &QPushButton::clicked, this, [this, o] { cmdImage_Click(o); });
        // Un graphique vide en attendant le premier calcul.
        nouveauGraphique(static_cast<Onglet>(o), QString());
    }
    principal->addWidget(tabGraphiques, 1);

    auto *fin = new QHBoxLayout;
    fin->addStretch();
    cmdFermer = new QPushButton(QStringLiteral("&Fermer"), this);
    cmdFermer->setAutoDefault(false);
    fin->addWidget(cmdFermer);
    principal->addLayout(fin);

    connect(cmdFermer, &QPushButton::clicked, this, &QWidget::close);
    // Échap ferme, comme une boîte (une liste déroulante ouverte le prend d'abord pour elle).
    auto *echap = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(echap, &QShortcut::activated, this, &QWidget::close);
    connect(cboCompte, &QComboBox::activated, this, [this] { Actualiser(); });
    connect(cboAnnee, &QComboBox::activated, this, [this] { Actualiser(); });
    connect(tabGraphiques, &QTabWidget::currentChanged, this, [this](int o) {
        cboAnnee->setEnabled(o != OngletSolde);
        lblAnnee->setEnabled(o != OngletSolde);
        if (o >= 0 && !pages[static_cast<std::size_t>(o)].aJour) Calculer(static_cast<Onglet>(o));
    });
    cboAnnee->setEnabled(false);
    lblAnnee->setEnabled(false);
}

frmGraphiques::~frmGraphiques() = default;

// The chart belongs to the view. The pointer is good only until nouveauGraphique next replaces the
// chart of that tab, so it should not be kept across a calculation.
QChart *frmGraphiques::graphique(Onglet onglet) const { return pages[static_cast<std::size_t>(onglet)].vue->chart(); }

// The id is also remembered because the list may still be empty before the first display;
// remplirSelecteurs then uses it for the initial choice. An id missing from a filled list leaves
// the current choice alone. Nothing is redrawn here: selecting by code does not emit activated.
void frmGraphiques::choisirCompte(int idCompte) {
    compteDemande = idCompte;
    const int i = cboCompte->findData(idCompte);
    if (i >= 0) cboCompte->setCurrentIndex(i);
}

// Id 0 is the data given to the "Tous les comptes" entry; it and a list without a choice both lead
// to a default CompteGraphique.
CompteGraphique frmGraphiques::compteChoisi() const {
    const int id = cboCompte->currentIndex() < 0 ? 0 : cboCompte->currentData().toInt();
    return id == 0 ? CompteGraphique() : CompteGraphique(id);
}

// Gives 0 when no year is selected, as with a file that offers none.
int frmGraphiques::anneeChoisie() const { return cboAnnee->currentIndex() < 0 ? 0 : cboAnnee->currentText().toInt(); }

void frmGraphiques::remplirSelecteurs() {
    // Tout est lu avant de toucher aux sélecteurs ; le choix fait reste, s'il existe encore.
    const std::vector<Entree> comptes = bd.LireComptes();
    const QStringList annees = bd.LireAnnees();
    // Before the first filling nothing is selected, so the account requested through choisirCompte
    // is used; afterwards the user's current choice prevails. The search goes by id, so a renamed
    // account stays selected.
    const int compteAvant = cboCompte->currentIndex() < 0 ? compteDemande : cboCompte->currentData().toInt();
    const QString anneeAvant = cboAnnee->currentText();
    // Both lists are emptied and refilled, which would announce passing selections; signals stay
    // blocked until the end of the method, when the final choices are in place.
    const QSignalBlocker b1(cboCompte), b2(cboAnnee);
    cboCompte->clear();
    cboCompte->addItem(QStringLiteral("Tous les comptes"), 0);
    for (const Entree &e : comptes) cboCompte->addItem(e.nom, e.id);
    const int i = cboCompte->findData(compteAvant);
    // An account that has disappeared falls back to the first entry, all accounts.
    cboCompte->setCurrentIndex(i < 0 ? 0 : i);
    cboAnnee->clear();
    cboAnnee->addItems(annees);
    const int a = cboAnnee->findText(anneeAvant);
    // A year no longer in the list is replaced by the first one offered; with no years, nothing is
    // selected.
    cboAnnee->setCurrentIndex(a >= 0 ? a : annees.isEmpty() ? -1 : 0);
}

void frmGraphiques::Actualiser() {
    for (Page &p : pages) p.aJour = false;
    try {
        remplirSelecteurs();
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les graphiques n'ont pas pu être calculés"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les graphiques n'ont pas pu être calculés"), r);
        return;
    }
    Calculer(static_cast<Onglet>(tabGraphiques->currentIndex()));
}

void frmGraphiques::Calculer(Onglet onglet) {
    Page &p = pages[static_cast<std::size_t>(onglet)];
    try {
        Base &base = bd.base();
        switch (onglet) {
        case OngletSolde: dessinerSolde(LireSoldeMensuel(base, compteChoisi())); break;
        case OngletParMois: dessinerParMois(LireAnneeParMois(base, anneeChoisie(), compteChoisi())); break;
        case OngletParCategorie:
            dessinerParCategorie(LireRetraitsParCategorie(base, anneeChoisie(), compteChoisi()));
            break;
        }
        reglerLissage(onglet);
        p.aJour = true;
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Le graphique n'a pas pu être calculé"), e);
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Le graphique n'a pas pu être calculé"), r);
    }
}

// Puts a new, empty chart in the tab's view, destroys the former one and returns the new one for
// the caller to fill. The view owns the result. Any pointer to the old chart, its series or its
// axes is dead after this call.
QChart *frmGraphiques::nouveauGraphique(Onglet onglet, const QString &titre) {
    Page &p = pages[static_cast<std::size_t>(onglet)];
    auto *c = new QChart;
    c->setAnimationOptions(QChart::NoAnimation);
    c->setLocalizeNumbers(true);
    c->setLocale(QLocale());
    c->legend()->setAlignment(Qt::AlignBottom);
    c->setTitle(titre);
    QFont f = c->titleFont();
    // La police du programme est donnée en pixels : pointSizeF() y vaut -1.
    if (f.pixelSize() > 0) f.setPixelSize(f.pixelSize() * 23 / 20);
    else if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 1.15);
    f.setBold(true);
    c->setTitleFont(f);
    // Le thème peint le fond d'un dégradé du blanc au blanc : une couleur unie donne les mêmes
    // points, remplis d'un coup au lieu d'être calculés un à un (la moitié de la peinture).
    const QBrush fond = c->backgroundBrush();
    // The gradient belongs to the brush, hence the copy in fond that keeps it alive during the
    // test. A background whose stops differ in colour keeps its gradient.
    if (const QGradient *g = fond.gradient(); g && !g->stops().isEmpty()) {
        const QColor premiere = g->stops().constFirst().second;
        if (std::all_of(g->stops().cbegin(), g->stops().cend(),
                        [&](const QGradientStop &a) { return a.second == premiere; }))
            c->setBackgroundBrush(premiere);
    }
    // Read before setChart, after which the view no longer gives access to the old chart.
    QChart *ancien = p.vue->chart();
    p.vue->setChart(c);
    // La vue ne détruit pas le graphique qu'elle lâche.
    if (ancien == parMois.graphique) parMois = {};
    // The kept pointers are cleared before the deletion. dessinerSolde and dessinerParMois test
    // them to decide whether to reuse a chart; a leftover address would lead them to write into
    // destroyed series, and could even match a later chart allocated at the same place.
    if (ancien == solde.graphique) solde = {};
    delete ancien;
    return c;
}

// Smoothing is applied either to the whole view or to the curves alone, hence the negation: when
// each curve has received its own effect, the view draws the rest without it.
void frmGraphiques::reglerLissage(Onglet onglet) {
    QChartView *vue = pages[static_cast<std::size_t>(onglet)].vue;
    vue->setRenderHint(QPainter::Antialiasing, !lisserLesCourbes(vue->chart()));
}

void frmGraphiques::ecrireEcartees(Page &p, const LignesEcartees &e, bool annee) {
    if (e.nb == 0) {
        p.lblEcartees->clear();
        return;
    }
    const QString quoi = combien(e.nb, QStringLiteral("transaction"), QStringLiteral("transactions"));
    p.lblEcartees->setText(QStringLiteral("Hors du graphique, faute de date valide : %1%2 (%3).")
                               .arg(quoi, annee ? QStringLiteral(" de %1").arg(anneeChoisie()) : QString(),
                                    TexteMontant(e.somme)));
}

void frmGraphiques::montrerInfobulle(const QString &texte) {
    derniereInfobulle = texte;
    QToolTip::showText(QCursor::pos(), texte, this);
}

void frmGraphiques::dessinerSolde(const SoldeMensuel &s) {
    Page &p = pages[OngletSolde];
    ecrireEcartees(p, s.ecartees, false);
    poserTableau(p, {QStringLiteral("Fin de mois"), QStringLiteral("Solde")}, [points = s.points] {
        QList<QStringList> lignes;
        for (const PointSolde &pt : points) lignes.append({texteMois(pt.finDeMois), TexteMontant(pt.solde)});
        return lignes;
    });
    if (s.points.empty()) {
        nouveauGraphique(OngletSolde, QStringLiteral("Aucune transaction"))->legend()->hide();
        return;
    }
    if (!solde.graphique || p.vue->chart() != solde.graphique) construireSolde();
    const QString titre = QStringLiteral("Solde en fin de mois : %1").arg(cboCompte->currentText());
    if (solde.graphique->title() != titre) solde.graphique->setTitle(titre);
    double mini = 0, maxi = 0;
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(s.points.size()));
    for (const PointSolde &pt : s.points) {
        const double y = dollars(pt.solde);
        points.append({static_cast<double>(QDateTime(pt.finDeMois, QTime(12, 0)).toMSecsSinceEpoch()), y});
        mini = std::min(mini, y);
        maxi = std::max(maxi, y);
    }
    // Les points ne sont reposés que s'ils changent (exactement : QPointF::operator== tolère un
    // écart relatif).
    const bool memes = std::equal(points.cbegin(), points.cend(), pointsSolde.cbegin(), pointsSolde.cend(),
                                  [](const QPointF &a, const QPointF &b) { return a.x() == b.x() && a.y() == b.y(); });
    if (!memes) solde.ligne->replace(points);
    solde.ligne->setPointsVisible(points.size() <= 60);

    const qsizetype n = points.size();
    // Le mois toujours : sur des années, « yyyy » seul répétait l'année d'une graduation à l'autre.
    const QString format = QStringLiteral("MMM yyyy");
    if (solde.x->format() != format) solde.x->setFormat(format);
    // Un seul mois : quinze jours de chaque côté, plutôt qu'un axe réduit à un point.
    const double marge = n == 1 ? 15.0 * 86400000.0 : 0;
    // Au plus onze graduations, à 31 jours au moins l'une de l'autre : deux ne tombent jamais
    // dans le même mois (l'axe les place à intervalles égaux, pas sur les débuts de mois).
    const double jours = (points.back().x() - points.front().x() + 2 * marge) / 86400000.0;
    const int graduations = 1 + static_cast<int>(std::clamp(std::floor(jours / 31.0), 1.0, 10.0));
    if (solde.x->tickCount() != graduations) solde.x->setTickCount(graduations);
    const QDateTime debut = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(points.front().x() - marge));
    const QDateTime fin = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(points.back().x() + marge));
    if (solde.x->min() != debut || solde.x->max() != fin) solde.x->setRange(debut, fin);
    bornerAxe(solde.y, mini, maxi);
    soldeMontre = s.points;
    pointsSolde = std::move(points);
}

namespace {
// Une courbe des graphiques : son nom (légende), sa couleur et son épaisseur.
QLineSeries *nouvelleLigne(const QString &nom) {
    auto *ligne = new QLineSeries;
    ligne->setName(nom);
    QPen crayon(kCouleurLigne);
    crayon.setWidthF(2);
    ligne->setPen(crayon);
    return ligne;
}
}  // namespace

// La ligne et les axes de « Solde », sans point ; dessinerSolde y pose les valeurs.
void frmGraphiques::construireSolde() {
    QChart *c = nouveauGraphique(OngletSolde, QString());
    c->legend()->hide();
    QLineSeries *ligne = nouvelleLigne(QStringLiteral("Solde en fin de mois"));
    c->addSeries(ligne);
    auto *x = new QDateTimeAxis;
    c->addAxis(x, Qt::AlignBottom);
    ligne->attachAxis(x);
    QValueAxis *y = axeMontants(0, 0);
    c->addAxis(y, Qt::AlignLeft);
    ligne->attachAxis(y);
    solde = {c, ligne, x, y};
    soldeMontre.clear();
    pointsSolde.clear();

    // L'infobulle donne le point le plus proche du pointeur, au dix-millième près.
    connect(ligne, &QLineSeries::hovered, this, [this](const QPointF &pt, bool dessus) {
        if (!dessus || pointsSolde.isEmpty()) return;
        const auto it = std::lower_bound(pointsSolde.cbegin(), pointsSolde.cend(), pt.x(),
                                         [](const QPointF &a, double v) { return a.x() < v; });
        qsizetype i = it - pointsSolde.cbegin();
        if (i == pointsSolde.size() || (i > 0 && pt.x() - pointsSolde[i - 1].x() < pointsSolde[i].x() - pt.x())) --i;
        const PointSolde &ps = soldeMontre[static_cast<std::size_t>(i)];
        montrerInfobulle(QStringLiteral("Fin %1 : %2").arg(texteMois(ps.finDeMois), TexteMontant(ps.solde)));
    });
}

void frmGraphiques::dessinerParMois(const AnneeParMois &a) {
    Page &p = pages[OngletParMois];
    ecrireEcartees(p, a.ecartees, true);
    const int annee = anneeChoisie();
    poserTableau(p, {QStringLiteral("Mois"), QStringLiteral("Dépôts"), QStringLiteral("Retraits"),
                               QStringLiteral("Net")},
                   [a] {
                       const QLocale loc;
                       QList<QStringList> lignes;
                       if (a.vide()) return lignes;
                       for (int m = 0; m < 12; ++m) {
                           const ChiffresMois &cm = a.mois[static_cast<std::size_t>(m)];
                           lignes.append({loc.standaloneMonthName(m + 1), TexteMontant(cm.depots),
                                          TexteMontant(cm.retraits), TexteMontant(cm.net())});
                       }
                       return lignes;
                   });
    if (a.vide()) {
        nouveauGraphique(OngletParMois, QStringLiteral("Aucune transaction"))->legend()->hide();
        return;
    }
    parMoisMontre = a;
    anneeParMoisMontree = annee;
    const QString titre = QStringLiteral("Dépôts et retraits de %1 : %2").arg(annee).arg(cboCompte->currentText());
    if (!parMois.graphique || p.vue->chart() != parMois.graphique) {
        construireParMois();
        parMois.graphique->setTitle(titre);
    } else if (parMois.graphique->title() != titre) {
        parMois.graphique->setTitle(titre);
    }
    // Seules les valeurs qui changent sont reposées : chacune refait la mise en place des 24
    // barres, et après une écriture la plupart des mois restent ce qu'ils étaient.
    double mini = 0, maxi = 0;
    QList<QPointF> nets;
    bool netChange = parMois.net->count() != 12;
    for (int m = 0; m < 12; ++m) {
        const ChiffresMois &cm = a.mois[static_cast<std::size_t>(m)];
        const double d = dollars(cm.depots), r = dollars(cm.retraits), n = dollars(cm.net());
        if (parMois.depots->at(m) != d) parMois.depots->replace(m, d);
        if (parMois.retraits->at(m) != r) parMois.retraits->replace(m, r);
        nets.append({static_cast<double>(m), n});
        // Exact, au contraire de QPointF::operator== qui tolère un écart relatif.
        if (!netChange && parMois.net->at(m).y() != n) netChange = true;
        mini = std::min({mini, d, r, n});
        maxi = std::max({maxi, d, r, n});
    }
    if (netChange) parMois.net->replace(nets);
    bornerAxe(parMois.y, mini, maxi);
}

// Les séries et les axes de « Par mois », à zéro ; dessinerParMois y pose les valeurs.
void frmGraphiques::construireParMois() {
    const QLocale loc;
    QChart *c = nouveauGraphique(OngletParMois, QString());
    auto *depots = new QBarSet(QStringLiteral("Dépôts"));
    auto *retraits = new QBarSet(QStringLiteral("Retraits"));
    depots->setColor(kCouleurDepots);
    retraits->setColor(kCouleurRetraits);
    QLineSeries *net = nouvelleLigne(QStringLiteral("Net du mois"));
    net->setPointsVisible(true);
    QStringList noms;
    for (int m = 0; m < 12; ++m) {
        *depots << 0.0;
        *retraits << 0.0;
        net->append(m, 0.0);
        noms << loc.standaloneMonthName(m + 1, QLocale::ShortFormat);
    }
    auto *barres = new QBarSeries;
    barres->append(depots);
    barres->append(retraits);
    c->addSeries(barres);
    c->addSeries(net);
    auto *x = new QBarCategoryAxis;
    x->append(noms);
    c->addAxis(x, Qt::AlignBottom);
    barres->attachAxis(x);
    net->attachAxis(x);
    QValueAxis *y = axeMontants(0, 0);
    c->addAxis(y, Qt::AlignLeft);
    barres->attachAxis(y);
    net->attachAxis(y);
    parMois = {c, depots, retraits, net, y};

    const auto bulle = [this](const QString &quoi, int m, std::int64_t ChiffresMois::*champ) {
        if (m < 0 || m >= 12) return;
        const ChiffresMois &cm = parMoisMontre.mois[static_cast<std::size_t>(m)];
        montrerInfobulle(QStringLiteral("%1 %2 %3 : %4 (%5)")
                             .arg(quoi, PrepositionDe(QLocale().standaloneMonthName(m + 1)))
                             .arg(anneeParMoisMontree)
                             .arg(TexteMontant(champ ? cm.*champ : cm.net()),
                                  combien(cm.nb, QStringLiteral("transaction"), QStringLiteral("transactions"))));
    };
    connect(depots, &QBarSet::hovered, this, [bulle](bool dessus, int m) {
        if (dessus) bulle(QStringLiteral("Dépôts"), m, &ChiffresMois::depots);
    });
    connect(retraits, &QBarSet::hovered, this, [bulle](bool dessus, int m) {
        if (dessus) bulle(QStringLiteral("Retraits"), m, &ChiffresMois::retraits);
    });
    connect(net, &QLineSeries::hovered, this, [bulle](const QPointF &pt, bool dessus) {
        if (dessus) bulle(QStringLiteral("Net"), static_cast<int>(std::lround(pt.x())), nullptr);
    });
}

void frmGraphiques::dessinerParCategorie(const RetraitsParCategorie &r) {
    Page &p = pages[OngletParCategorie];
    if (r.ecartees.nb == 0) {
        p.lblEcartees->clear();
    } else {
        p.lblEcartees->setText(QStringLiteral("Hors du graphique, faute de date valide : %1 de %2 (%3).")
                                   .arg(combien(r.ecartees.nb, QStringLiteral("retrait"), QStringLiteral("retraits")))
                                   .arg(anneeChoisie())
                                   .arg(TexteMontant(-r.ecartees.somme)));
    }
    poserTableau(p, {QStringLiteral("Catégorie"), QStringLiteral("Retraits"), QStringLiteral("Part"),
                               QStringLiteral("Transactions")},
                   [categories = r.categories] {
                       const QLocale loc;
                       QList<QStringList> lignes;
                       for (const PartCategorie &pc : categories)
                           lignes.append({pc.nom, TexteMontant(pc.retraits), textePart(pc.part),
                                          loc.toString(pc.nb)});
                       return lignes;
                   });
    if (r.categories.empty()) {
        nouveauGraphique(OngletParCategorie, QStringLiteral("Aucune transaction"))->legend()->hide();
        return;
    }
    QChart *c = nouveauGraphique(OngletParCategorie, QStringLiteral("Retraits de %1 par catégorie : %2")
                                                         .arg(anneeChoisie())
                                                         .arg(cboCompte->currentText()));
    c->legend()->hide();
    // Les barres horizontales montent de bas en haut : la plus grande est ajoutée la dernière.
    auto *retraits = new QBarSet(QStringLiteral("Retraits"));
    retraits->setColor(kCouleurRetraits);
    QStringList noms;
    double mini = 0, maxi = 0;
    for (auto it = r.categories.rbegin(); it != r.categories.rend(); ++it) {
        *retraits << dollars(it->retraits);
        noms << QStringLiteral("%1 (%2)").arg(it->nom, textePart(it->part));
        mini = std::min(mini, dollars(it->retraits));
        maxi = std::max(maxi, dollars(it->retraits));
    }
    auto *barres = new QHorizontalBarSeries;
    barres->append(retraits);
    c->addSeries(barres);
    auto *y = new QBarCategoryAxis;
    y->append(noms);
    // Qt Charts tronque un nom plus haut que sa part de l'axe : passé une quinzaine de
    // catégories, tous devenaient « ... » et l'on ne savait plus laquelle prend le plus.
    y->setTruncateLabels(false);
    c->addAxis(y, Qt::AlignLeft);
    barres->attachAxis(y);
    QValueAxis *x = axeMontants(mini, maxi);
    c->addAxis(x, Qt::AlignBottom);
    barres->attachAxis(x);

    const std::vector<PartCategorie> categories = r.categories;
    connect(retraits, &QBarSet::hovered, this, [this, categories](bool dessus, int i) {
        const auto n = static_cast<int>(categories.size());
        if (!dessus || i < 0 || i >= n) return;
        const PartCategorie &pc = categories[static_cast<std::size_t>(n - 1 - i)];
        montrerInfobulle(QStringLiteral("%1 : %2, %3 des retraits (%4)")
                             .arg(pc.nom, TexteMontant(pc.retraits), textePart(pc.part),
                                  combien(pc.nb, QStringLiteral("transaction"), QStringLiteral("transactions"))));
    });
}

// Only records how to produce the rows; building the cells waits until the table is wanted, so a
// refresh costs nothing for a table nobody is looking at. The function must own its data, since it
// may run long after this call.
void frmGraphiques::poserTableau(Page &p, QStringList entetes, std::function<QList<QStringList>()> lignes) {
    p.entetes = std::move(entetes);
    p.lignes = std::move(lignes);
    p.tableauRempli = false;
    // A table already on display is refilled at once, or it would keep the old figures. The tab
    // number comes from the position of p in pages, so p must be an element of that array, not a
    // copy.
    if (p.pile->currentWidget() == p.tableau) tableau(static_cast<Onglet>(&p - pages.data()));
}

QTableWidget *frmGraphiques::tableau(Onglet onglet) {
    Page &p = pages[static_cast<std::size_t>(onglet)];
    if (!p.tableauRempli) {
        remplirTableau(p.tableau, p.entetes, p.lignes ? p.lignes() : QList<QStringList>());
        p.lblTableauVide->setVisible(p.tableau->rowCount() == 0);
        p.tableauRempli = true;
    }
    return p.tableau;
}

void frmGraphiques::cmdTableau_Click(int onglet) {
    Page &p = pages[static_cast<std::size_t>(onglet)];
    const bool versTableau = p.pile->currentWidget() == p.vue;
    // Filled before the switch, so that the table does not appear for a moment with the former
    // figures. The button text then names the view a further click will bring back.
    if (versTableau) tableau(static_cast<Onglet>(onglet));
    p.pile->setCurrentWidget(versTableau ? static_cast<QWidget *>(p.tableau) : p.vue);
    p.cmdTableau->setText(versTableau ? QStringLiteral("Voir le &graphique") : QStringLiteral("Voir en &tableau"));
}

void frmGraphiques::cmdImage_Click(int onglet) {
    static const char *const noms[] = {"solde", "par-mois", "par-categorie"};
    QString propose = QString::fromLatin1(noms[onglet]);
    if (onglet != OngletSolde) propose += QStringLiteral("-%1").arg(anneeChoisie());
    const QString chemin = choixImage(this, QDir(DossierPropose(QStringLiteral("image"))).filePath(propose + QStringLiteral(".png")));
    if (chemin.isEmpty()) return;
    RetenirDossier(QStringLiteral("image"), chemin);
    EnregistrerImage(static_cast<Onglet>(onglet), chemin);
}

// Saves the chart at the current size of its view, in the format given by the extension, and
// returns true only once the file is in place. Each failure shows a message box and returns false.
bool frmGraphiques::EnregistrerImage(Onglet onglet, const QString &chemin) {
    Page &p = pages[static_cast<std::size_t>(onglet)];
    // The tab may not have been opened since the last refresh; its chart would then be blank or
    // out of date.
    if (!p.aJour) Calculer(onglet);
    // Lower case, so that a name ending in .PNG is accepted as well.
    const QString suffixe = QFileInfo(chemin).suffix().toLower();
    // Returning after this without reaching commit() makes QSaveFile discard what it has written;
    // a file already at that path keeps its content.
    const auto echec = [&](const QString &cause) {
        boites.Afficher(this, BoitesMessages::Icone::Avertissement, QStringLiteral("Erreur"),
                        QStringLiteral("L'image n'a pas été enregistrée dans « %1 » : %2.").arg(chemin, cause));
        return false;
    };
    if (suffixe != QLatin1String("png") && suffixe != QLatin1String("svg"))
        return echec(QStringLiteral("le nom doit finir par .png ou par .svg"));
    // Écrite à côté puis renommée : un échec ne laisse ni image à moitié écrite ni ancienne abîmée.
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly)) return echec(fichier.errorString());
    if (suffixe == QLatin1String("svg")) {
        const QSize taille = p.vue->size();
        QSvgGenerator svg;
        svg.setOutputDevice(&fichier);
        svg.setSize(taille);
        svg.setViewBox(QRect(QPoint(0, 0), taille));
        svg.setTitle(graphique(onglet)->title());
        svg.setDescription(QStringLiteral("Graphique de kesmar"));
        QPainter peintre;
        if (!peintre.begin(&svg)) return echec(QStringLiteral("le dessin n'a pas pu commencer"));
        p.vue->render(&peintre);
        // The painter must finish before the file is committed, because the generator completes
        // the SVG document only at that moment. It is also limited to this branch, so it never
        // outlives the generator it draws on.
        peintre.end();
    } else if (!p.vue->grab().save(&fichier, "PNG")) {
        return echec(fichier.errorString().isEmpty() ? QStringLiteral("l'image n'a pas pu être écrite")
                                                     : fichier.errorString());
    }
    // The file takes its final name only here. An error met earlier while writing also comes out
    // at this point, which is why the result is checked.
    if (!fichier.commit()) return echec(fichier.errorString());
    return true;
}

void frmGraphiques::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Centred on the first appearance only; when the window is closed and shown again, it stays
    // where the user put it.
    if (!centree) {
        centree = true;
        CentrerSurEcran(this);
    }
    // Chaque apparition relit le fichier : rien de ce qui est montré n'est resté d'avant.
    Actualiser();
}

}  // namespace kesmar
