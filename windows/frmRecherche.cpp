// SPDX-License-Identifier: GPL-3.0-or-later
#include "frmRecherche.h"
#include "montants.h"

#include "frmModifierTransaction.h"
#include "emplacement.h"
#include "modeleRecherche.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>

namespace kesmar {

namespace {

// Largeurs des colonnes en twips : Date, Compte, Type, Montant, Catégorie, Détails.
constexpr int kLargeurs[] = {1000, 1800, 700, 1200, 1300, 4520};

// TailleRetenue reads the window size under this key and hideEvent writes it, so the two must keep
// using the same one.
const QString kCleTaille = QStringLiteral("fenetres/recherche");

// The field belongs to its parent, which destroys it, so callers keep a plain pointer and never
// delete it.
QLineEdit *champ(QWidget *parent, QRect r, const QString &exemple, const QString &bulle) {
    auto *t = new QLineEdit(parent);
    t->setGeometry(r);
    t->setPlaceholderText(exemple);
    t->setToolTip(bulle);
    return t;
}

// Expects a result whose totals are ready: Rechercher checks totauxPrets first, and afficherTotaux
// calls this after compterTotaux. The sum is formatted only when totalValide is true; otherwise a
// phrase takes its place, while the count is still shown.
QString texteTotaux(const ResultatRecherche &r) {
    return TexteNombreTrouvees(r.nombre) + QStringLiteral(" — total : ") +
           (r.totalValide ? TexteMontant(r.total) : QStringLiteral("hors des limites du calcul"));
}

}  // namespace

// Shown by Rechercher while the totals are still to be counted; afficherTotaux then replaces it,
// or clears it if the count fails.
const QString frmRecherche::kAttenteTotaux = QStringLiteral("Calcul du nombre et du total…");

// Builds and wires the controls without reading the database: the selectors stay empty and no
// search runs until Form_Load is called.
frmRecherche::frmRecherche(ModBD &bd_, BoitesMessages &boites_, std::function<void()> apres, QWidget *parent)
    : QWidget(parent), bd(bd_), boites(boites_), apresEcriture(std::move(apres)) {
    setWindowTitle(QStringLiteral("Rechercher"));
    // Qt::Window keeps this a separate window even when it has a parent, and CustomizeWindowHint
    // means the title bar gets just the buttons listed here.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // Les critères gardent leur place ; la liste prend ce que la fenêtre a de plus (placerListe).
    setMinimumSize(Twips(0, 0, 10800, 6300).size());

    Label1 = Etiquette(this, QStringLiteral("Mots :"), Twips(120, 150, 900, 255));
    txtMots = champ(this, Twips(1080, 120, 9600, 285), QStringLiteral("par exemple : plombier"),
                    QStringLiteral("Chaque mot doit être dans les détails, dans n'importe quel ordre ; "
                                   "la casse et les accents ne comptent pas, la ponctuation tapée compte. "
                                   "Un mot de trois caractères ou plus est cherché n'importe où "
                                   "(« marche » trouve « Supermarché »), un plus court au début d'un mot"));
    Label2 = Etiquette(this, QStringLiteral("Montant :"), Twips(120, 510, 900, 255));
    txtMontant = champ(this, Twips(1080, 480, 2400, 285), QStringLiteral("250 ou 100 à 250"),
                       QStringLiteral("Un montant exact, ou un intervalle « 100 à 250 » (bornes comprises)"));
    Label3 = Etiquette(this, QStringLiteral("Du :"), Twips(3720, 510, 420, 255));
    txtDu = champ(this, Twips(4200, 480, 1500, 285), QStringLiteral("AAAA-MM-JJ"),
                  QStringLiteral("Première date (vide : depuis toujours)"));
    Label4 = Etiquette(this, QStringLiteral("Au :"), Twips(5940, 510, 420, 255));
    txtAu = champ(this, Twips(6420, 480, 1500, 285), QStringLiteral("AAAA-MM-JJ"),
                  QStringLiteral("Dernière date (vide : jusqu'à aujourd'hui et après)"));
    // Ten characters is the exact length of AAAA-MM-JJ.
    for (QLineEdit *d : {txtDu, txtAu}) d->setMaxLength(10);
    Label5 = Etiquette(this, QStringLiteral("Compte :"), Twips(120, 870, 900, 255));
    cboCompte = new QComboBox(this);
    cboCompte->setGeometry(Twips(1080, 840, 3000, 315));
    Label6 = Etiquette(this, QStringLiteral("Catégorie :"), Twips(4320, 870, 900, 255));
    cboCategorie = new QComboBox(this);
    cboCategorie->setGeometry(Twips(5280, 840, 3000, 315));

    modeleResultats = new ModeleRecherche(this);
    // The view asks for further rows by itself while scrolling, with no call in this class around
    // which to put a try block. Failures therefore come back as signals, and the box is shown from
    // here.
    connect(modeleResultats, &ModeleRecherche::erreurSuite, this, [this](const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("La suite des résultats n'a pas pu être lue"), e);
    });
    connect(modeleResultats, &ModeleRecherche::refusSuite, this, [this](const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("La suite des résultats n'a pas pu être lue"), r);
    });
    lstResultats = new QTreeView(this);
    lstResultats->setGeometry(Twips(0, 1260, 10800, 4440));
    lstResultats->setModel(modeleResultats);
    lstResultats->setRootIsDecorated(false);
    lstResultats->setItemsExpandable(false);
    // Lets the view place rows without measuring each one. It holds only while all rows have the
    // same height, hence no word wrap below.
    lstResultats->setUniformRowHeights(true);
    lstResultats->setAllColumnsShowFocus(true);
    lstResultats->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstResultats->setSelectionMode(QAbstractItemView::SingleSelection);
    lstResultats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstResultats->setSortingEnabled(false);
    lstResultats->setWordWrap(false);
    QHeaderView *entete = lstResultats->header();
    entete->setStretchLastSection(true);  // les détails prennent la largeur gagnée
    entete->setSectionsMovable(false);
    entete->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // kLargeurs follows the model's column order and needs an entry for each of its NbColonnes
    // columns. The last width is only nominal, since the last section stretches.
    for (int c = 0; c < ModeleRecherche::NbColonnes; ++c)
        lstResultats->setColumnWidth(c, Twips(0, 0, kLargeurs[c], 0).width());

    lblNbTransactions = Etiquette(this, QString(), Twips(120, 5820, 9000, 255));
    cmdFermer = Bouton(this, QStringLiteral("Fermer"), Twips(9600, 5760, 1095, 375));

    QWidget *ordre[] = {txtMots, txtMontant, txtDu, txtAu, cboCompte, cboCategorie, lstResultats, cmdFermer};
    // setTabOrder links two controls at a time, so the eight entries give seven links; the i + 1
    // bound stops before reading past the end.
    for (std::size_t i = 0; i + 1 < std::size(ordre); ++i) setTabOrder(ordre[i], ordre[i + 1]);
    txtMots->setFocus();

    // Les résultats suivent la frappe, après une courte pause (une recherche par pause, pas par touche).
    pause.setSingleShot(true);
    pause.setInterval(kPauseMs);
    connect(&pause, &QTimer::timeout, this, &frmRecherche::Rechercher);
    // A zero delay means "once control is back in the event loop": the count starts after
    // Rechercher has put its rows in the model, not in the middle of it.
    comptage.setSingleShot(true);
    comptage.setInterval(0);
    connect(&comptage, &QTimer::timeout, this, &frmRecherche::afficherTotaux);
    for (QLineEdit *t : {txtMots, txtMontant, txtDu, txtAu})
        connect(t, &QLineEdit::textChanged, this, &frmRecherche::criteresModifies);
    for (QComboBox *c : {cboCompte, cboCategorie})
        connect(c, &QComboBox::currentIndexChanged, this, &frmRecherche::criteresModifies);
    connect(lstResultats, &QAbstractItemView::doubleClicked, this, &frmRecherche::lstResultats_DblClick);
    connect(cmdFermer, &QPushButton::clicked, this, &QWidget::close);
    // Échap ferme la fenêtre, où que soit le curseur (la liste déroulante ouverte le prend d'abord).
    auto *echap = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    echap->setContext(Qt::WindowShortcut);
    connect(echap, &QShortcut::activated, this, &QWidget::close);
    // Kept after the creation of the controls, because resizeEvent moves the list, the label and
    // the button.
    resize(TailleRetenue());
}

frmRecherche::~frmRecherche() = default;

// The selectors come first because criteres() reads the chosen account and category from them.
void frmRecherche::Form_Load() {
    chargerSelecteurs();
    Rechercher();
}

// Same order as Form_Load. If the selectors can't be read, they keep their old entries and the
// search still runs with them.
void frmRecherche::Relire() {
    chargerSelecteurs();
    Rechercher();
}

// Both lists are read into local vectors before either combo box is touched, so a failed read
// leaves the old entries and choices whole.
void frmRecherche::chargerSelecteurs() {
    std::vector<Entree> comptes, categories;
    try {
        comptes = bd.LireComptes();
        categories = bd.LireCategories();
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("Les comptes et les catégories n'ont pas pu être lus"), e);
        return;
    } catch (const Refus &r) {
        AfficherRefus(boites, this, QStringLiteral("Les comptes et les catégories n'ont pas pu être lus"), r);
        return;
    }
    // Le choix fait reste choisi s'il existe encore.
    const QVariant compte = cboCompte->currentData(), categorie = cboCategorie->currentData();
    // Clearing and refilling would emit currentIndexChanged and start the pause timer, hence a
    // second search; Form_Load and Relire already search right after this.
    const QSignalBlocker b1(cboCompte), b2(cboCategorie);
    cboCompte->clear();
    // This entry carries no data, and criteres() takes an invalid QVariant as "no filter".
    cboCompte->addItem(QStringLiteral("Tous les comptes"));
    for (const Entree &e : comptes) cboCompte->addItem(e.nom, e.id);
    cboCategorie->clear();
    cboCategorie->addItem(QStringLiteral("Toutes les catégories"));
    // The value 0 is a real filter here, unlike the entry above: its data is valid, so criteres()
    // sets idCategorie to 0 instead of leaving it unset.
    cboCategorie->addItem(QStringLiteral("(sans catégorie)"), 0);
    for (const Entree &e : categories) cboCategorie->addItem(e.nom, e.id);
    // findData returns -1 when the chosen account no longer exists; qMax turns that into 0, the
    // "Tous les comptes" entry. The category follows the same rule.
    cboCompte->setCurrentIndex(compte.isValid() ? qMax(0, cboCompte->findData(compte)) : 0);
    cboCategorie->setCurrentIndex(categorie.isValid() ? qMax(0, cboCategorie->findData(categorie)) : 0);
}

// Texts are passed on as typed. Nothing is checked here: an input error comes back from the search
// in erreurSaisie.
CriteresRecherche frmRecherche::criteres() const {
    CriteresRecherche c;
    c.mots = txtMots->text();
    c.montant = txtMontant->text();
    c.du = txtDu->text();
    c.au = txtAu->text();
    if (cboCompte->currentData().isValid()) c.idCompte = cboCompte->currentData().toInt();
    if (cboCategorie->currentData().isValid()) c.idCategorie = cboCategorie->currentData().toInt();
    return c;
}

// Starting a running timer restarts it, so only the last change of a burst, followed by kPauseMs
// of quiet, leads to a search.
void frmRecherche::criteresModifies() { pause.start(); }

// Reads only the first screen of rows and lets the totals come later through the comptage timer.
// The new result replaces the old one only once the read has succeeded; on an error the rows
// already shown stay in place.
void frmRecherche::Rechercher() {
    pause.stop();
    comptage.stop();  // le nombre d'une recherche remplacée ne sert plus
    ResultatRecherche r;
    try {
        // The namespace must be written out: inside the class, a bare Rechercher would name this
        // method.
        r = kesmar::Rechercher(bd.base(), criteres(), kPremierEcran, NombreEtTotal::Apres);
    } catch (const ErreurBD &e) {
        AfficherErreurBD(boites, this, QStringLiteral("La recherche n'a pas pu être faite"), e);
        return;
    } catch (const Refus &refus) {
        AfficherRefus(boites, this, QStringLiteral("La recherche n'a pas pu être faite"), refus);
        return;
    }
    // The selection and the number of rows read must be noted before remplacer, which discards the
    // rows they refer to. A value of 0 in choisie stands for "nothing selected".
    const QModelIndexList choisies =
        lstResultats->selectionModel() ? lstResultats->selectionModel()->selectedRows() : QModelIndexList();
    const int choisie = choisies.isEmpty() ? 0 : modeleResultats->resultat().lignes[choisies.first().row()].indexTransaction;
    const int luesAvant = modeleResultats->rowCount();
    QString texte;
    // Three cases: an input error is shown as a sentence, a search without criteria leaves the
    // label empty, and any other shows its totals or the waiting text.
    if (!r.erreurSaisie.isEmpty()) {
        texte = r.erreurSaisie + u'.';
    } else if (!r.sansCritere) {
        texte = r.totauxPrets() ? texteTotaux(r) : kAttenteTotaux;
    }
    // Copied now because r is moved into the model just below and can't be relied on afterwards.
    const bool balayage = r.balayage;
    const bool aCompter = !r.totauxPrets();
    // The model receives a function rather than a reference, so bd.base() is evaluated anew at
    // each call.
    modeleResultats->remplacer(std::move(r), [this]() -> Base & { return bd.base(); });
    // La suite attend que le premier écran soit peint (afficherTotaux).
    modeleResultats->retenirSuite(aCompter);
    lblNbTransactions->setText(texte);
    // La ligne choisie le reste, si elle est encore trouvée.
    if (choisie != 0) {
        // May read further rows, up to the depth reached before, to find the transaction again. If
        // it is no longer among them, no row is reselected.
        const int ligne = ligneLue(choisie, luesAvant);
        if (ligne >= 0) {
            const QModelIndex index = modeleResultats->index(ligne, 0);
            lstResultats->setCurrentIndex(index);
            lstResultats->scrollTo(index);
        }
    }
    if (aCompter) comptage.start();
    // Left to the end, so that the results are in place before any question is asked; a refusal
    // changes nothing in them.
    if (balayage) proposerIndex();
}

// Runs from the comptage timer when Rechercher had no totals. The order matters: paint the rows,
// allow further reading, fill the visible space, and only then start the count, which would
// otherwise delay the display.
void frmRecherche::afficherTotaux() {
    // Les lignes d'abord à l'écran : la peinture en attente passe avant le calcul.
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    // Puis la suite, si la dernière ligne lue est déjà en vue (ce que la vue ferait d'elle-même).
    modeleResultats->retenirSuite(false);
    // If the last row read falls inside the viewport, there may be room below it for more. With 3
    // rows read, row 2 is the one tested; off screen, its rectangle doesn't meet the viewport and
    // nothing is fetched.
    if (const int n = modeleResultats->rowCount(); n > 0 && modeleResultats->canFetchMore(QModelIndex()) &&
                                                    lstResultats->viewport()->rect().intersects(
                                                        lstResultats->visualRect(modeleResultats->index(n - 1, 0))))
        modeleResultats->fetchMore(QModelIndex());
    try {
        // Stores the totals in the model's own result, which the last line reads back.
        modeleResultats->compterTotaux();
    } catch (const ErreurBD &e) {
        lblNbTransactions->clear();
        AfficherErreurBD(boites, this, QStringLiteral("Le nombre et le total n'ont pas pu être comptés"), e);
        return;
    } catch (const Refus &r) {
        lblNbTransactions->clear();
        AfficherRefus(boites, this, QStringLiteral("Le nombre et le total n'ont pas pu être comptés"), r);
        return;
    }
    lblNbTransactions->setText(texteTotaux(modeleResultats->resultat()));
}

// Returns the row of the transaction, or a negative number if it isn't found. The argument lues is
// the row count before the list was replaced: with 300 rows then and 100 now, batches are fetched
// until the transaction appears or the count reaches 300. The last batch may go beyond that.
int frmRecherche::ligneLue(int indexTransaction, int lues) {
    // La ligne était peut-être plus bas que le premier écran : la suite est relue jusqu'où elle
    // l'était, pas plus.
    int ligne = modeleResultats->ligneDe(indexTransaction);
    // Rechercher may have just put further reading on hold; it is lifted only when more rows are
    // really needed.
    if (ligne < 0 && modeleResultats->rowCount() < lues) modeleResultats->retenirSuite(false);
    while (ligne < 0 && modeleResultats->rowCount() < lues && modeleResultats->canFetchMore(QModelIndex())) {
        const int avant = modeleResultats->rowCount();
        modeleResultats->fetchMore(QModelIndex());
        // A fetch that adds no row would leave the loop conditions unchanged, so the loop would
        // never end.
        if (modeleResultats->rowCount() == avant) break;
        ligne = modeleResultats->ligneDe(indexTransaction);
    }
    return ligne;
}

// Offers the index after a search that had to scan. A file that is too small, or a check that
// fails, leaves indexPropose false, so a later search can test again.
void frmRecherche::proposerIndex() {
    if (indexPropose) return;
    std::int64_t n = 0;
    try {
        Base &base = bd.base();
        if (base.enLectureSeule() || !IndexRecherchePossible(base) || EtatIndexRecherche(base) == EtatIndex::Etranger)
            return;
        n = NombreTransactions(base);
    } catch (const ErreurBD &) {
        return;  // la question n'est qu'une offre : sans elle, la recherche marche
    } catch (const Refus &) {
        return;
    }
    // Strictly above the threshold: a file with exactly seuilIndex transactions gets no question.
    if (n <= seuilIndex) return;
    // Set before the question, so a refusal counts as an answer. It also stops the search started
    // at the end of this method from asking again.
    indexPropose = true;  // une seule fois
    const QString question =
        QStringLiteral("Ce fichier compte %1 transactions : sans index, chaque recherche de mots les lit toutes.\n\n"
                       "Créer l'index de recherche ? (une seule fois, quelques secondes ; il est ensuite tenu à jour "
                       "à chaque écriture)")
            .arg(QLocale().toString(static_cast<qlonglong>(n)));
    if (!boites.DemanderOuiNon(this, QStringLiteral("Confirmation"), question)) return;

    QProgressDialog progression(QStringLiteral("Création de l'index de recherche…"), QStringLiteral("Annuler"), 0, 1000,
                                this);
    progression.setWindowTitle(QStringLiteral("Index de recherche"));
    // Modale pour tout le programme : rien d'autre n'écrit ni ne cherche pendant la création.
    progression.setWindowModality(Qt::ApplicationModal);
    // Shows the progress at once instead of after Qt's usual delay. With autoClose and autoReset
    // off, reaching 1000 doesn't close the dialog; each way out below closes it explicitly.
    progression.setMinimumDuration(0);
    progression.setAutoClose(false);
    progression.setAutoReset(false);
    progression.setValue(0);
    bool fait = false;
    try {
        fait = CreerIndexRecherche(bd.base(), [&](std::int64_t f, std::int64_t total) {
            // Progress is in thousandths: 2500 of 10000 gives 250. Multiplying before dividing
            // keeps the fraction, and a total of 0 goes straight to 1000 instead of dividing by
            // zero.
            progression.setValue(total > 0 ? static_cast<int>(f * 1000 / total) : 1000);
            // The creation runs on this thread, so events must be handled here for the bar to
            // redraw and for a click on « Annuler » to be seen by wasCanceled.
            QApplication::processEvents();
            return !progression.wasCanceled();
        });
    } catch (const ErreurBD &e) {
        progression.close();
        AfficherErreurBD(boites, this, QStringLiteral("L'index de recherche n'a pas été créé"), e);
        return;
    } catch (const Refus &r) {
        progression.close();
        AfficherRefus(boites, this, QStringLiteral("L'index de recherche n'a pas été créé"), r);
        return;
    }
    progression.close();
    pause.stop();
    // Searches again only when the creation reports success; after a cancellation, the results
    // already shown stay.
    if (fait) Rechercher();
}

// Works from the selected row, which is unique in SingleSelection mode, not from the index the
// signal carries.
void frmRecherche::lstResultats_DblClick() {
    const QModelIndexList choisies = lstResultats->selectionModel()->selectedRows();
    if (choisies.isEmpty() || modeleResultats->rowCount() == 0) return;
    // The key is copied because Rechercher replaces the result while it is still needed to find
    // the row again.
    const int cle = modeleResultats->resultat().lignes[static_cast<std::size_t>(choisies.first().row())].indexTransaction;
    // The dialog's constructor takes no transaction number; the current one is set on the shared
    // bd before the dialog is built.
    bd.indexTransactionCourante = cle;
    frmModifierTransaction dialogue(bd, boites, this);
    if (!dialogue.Form_Load()) return;
    if (dialogue.exec() != QDialog::Accepted) return;
    // Après OK : les résultats montrent la modification, la fenêtre principale aussi.
    const int luesAvant = modeleResultats->rowCount();
    // The modified transaction may no longer match the criteria; ligneLue then gives a negative
    // number and no row is chosen.
    Rechercher();
    const int ligne = ligneLue(cle, luesAvant);
    if (ligne >= 0) {
        const QModelIndex index = modeleResultats->index(ligne, 0);
        lstResultats->setCurrentIndex(index);
        lstResultats->scrollTo(index);
    }
    // The results have just been read again. While this flag is set, donneesModifiees returns at
    // once, so a callback that leads back to it doesn't repeat the search.
    ecritureEnCours = true;
    // Calling an empty std::function would throw, hence the test.
    if (apresEcriture) apresEcriture();
    ecritureEnCours = false;
}

// A hidden window skips the reading, and showEvent doesn't catch up: fresh results on reopening
// depend on a call to Form_Load or Relire.
void frmRecherche::donneesModifiees() {
    if (ecritureEnCours || !isVisible()) return;
    Relire();
}

QSize frmRecherche::TailleRetenue() {
    const QSettings reglages(FichierReglages(), QSettings::IniFormat);
    QSize taille = reglages.value(kCleTaille).toSize();
    // A missing or unreadable setting gives an invalid size, replaced by the opening size.
    if (!taille.isValid()) taille = kTailleOuverture;
    // Jamais plus petite que ses critères, ni plus grande que l'écran.
    taille = taille.expandedTo(Twips(0, 0, 10800, 6300).size());
    // Applied after the minimum, so the screen has the last word: a stored 3000 × 900 on an
    // available area of 1920 × 1040 becomes 1920 × 900.
    if (const QScreen *ecran = QGuiApplication::primaryScreen())
        taille = taille.boundedTo(ecran->availableGeometry().size());
    return taille;
}

// Each position is computed from the fixed design rectangles, not from the current ones, so
// repeated resizing adds no drift.
void frmRecherche::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Ce que la fenêtre a de plus que 720 × 420 va à la liste ; le bas suit.
    const QSize base = Twips(0, 0, 10800, 6300).size();
    // For a window of 920 × 520, large is 200 and haut is 100: the list grows by both, the label
    // moves down 100 and widens by 200, and the button moves by both without changing size.
    const int large = width() - base.width(), haut = height() - base.height();
    lstResultats->setGeometry(Twips(0, 1260, 10800, 4440).adjusted(0, 0, large, haut));
    lblNbTransactions->setGeometry(Twips(120, 5820, 9000, 255).adjusted(0, haut, large, haut));
    cmdFermer->setGeometry(Twips(9600, 5760, 1095, 375).translated(large, haut));
}

void frmRecherche::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // Retenue pour la prochaine ouverture (une fenêtre agrandie garde sa taille d'avant).
    if (isMaximized() || isMinimized()) return;
    QSettings reglages(FichierReglages(), QSettings::IniFormat);
    // Writes only when the size differs from the stored one, so closing an unchanged window leaves
    // the setting alone.
    if (reglages.value(kCleTaille).toSize() != size()) reglages.setValue(kCleTaille, size());
}

void frmRecherche::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Centred on the first showing only; later ones keep the place where the user left the window.
    if (!centree) {
        centree = true;
        CentrerSurEcran(this);
    }
}

}  // namespace kesmar
