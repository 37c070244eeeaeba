#include "platform/desk/desk_page.h"

#include <cstdio>

#include "platform/desk/desk_metrics.h"

namespace evidor::desk::page {

namespace {

// The looks: colours and shapes only; every look keeps the same measures.
const char* const kStyle = R"CSS(
html,body{margin:0;height:100%;overflow:hidden}
body{font-family:FONT;font-size:10px;background:var(--desk);color:var(--text);
  -webkit-user-select:none;user-select:none;font-kerning:none;font-variant-ligatures:none}
body.look-classic{--desk:#3a6ea5;--face:#d4d0c8;--frame:#d4d0c8;--cap:linear-gradient(90deg,#0a246a,#a6caf0);
  --capoff:linear-gradient(90deg,#808080,#c0c0c0);--captext:#fff;--text:#000;--btn:#d4d0c8;
  --btnframe:#404040;--field:#fff;--sel:#0a246a;--seltext:#fff;--radius:0}
body.look-office{--desk:#6d8fb3;--face:#f0f0f0;--frame:#c9d6e6;--cap:#3c7fb1;--capoff:#9fb6cc;
  --captext:#fff;--text:#1b1b1b;--btn:linear-gradient(#fdfdfd,#e3e3e3);--btnframe:#8ea6c0;
  --field:#fff;--sel:#c1d8f0;--seltext:#000;--radius:3px}
body.look-graphite{--desk:#24272b;--face:#3a3d41;--frame:#2d3034;--cap:#1c1e21;--capoff:#50545a;
  --captext:#e8e8e8;--text:#e8e8e8;--btn:#50545a;--btnframe:#75797f;--field:#2b2d30;
  --sel:#4d7fbf;--seltext:#fff;--radius:2px}
body.look-blue{--desk:#2f5d8c;--face:#dce6f4;--frame:#9db7d9;--cap:linear-gradient(#2b5797,#1f4e79);
  --capoff:#8aa4c4;--captext:#fff;--text:#0b1e33;--btn:linear-gradient(#f4f8fd,#cddbee);
  --btnframe:#6b8cb8;--field:#fff;--sel:#1f4e79;--seltext:#fff;--radius:4px}
#desk{position:absolute;left:0;top:0;right:0;bottom:0}
.win{position:absolute;box-sizing:border-box;border-style:solid;border-color:var(--frame);
  background:var(--face);box-shadow:2px 3px 10px rgba(0,0,0,.4);border-radius:var(--radius)}
.cap{position:relative;box-sizing:border-box;padding:0 48px 0 6px;background:var(--cap);
  color:var(--captext);font-weight:bold;font-size:11px;white-space:nowrap;overflow:hidden;
  text-overflow:ellipsis;cursor:default}
.win.inactive .cap,.win.closing .cap{background:var(--capoff)}
.win.inactive::after,.win.closing::after{content:"";position:absolute;left:0;top:0;right:0;bottom:0}
.xbox{position:absolute;right:3px;top:3px;bottom:3px;width:20px;font:bold 10px sans-serif;
  padding:0;background:var(--btn);color:var(--text);border:1px solid var(--btnframe);
  border-radius:var(--radius)}
.client{position:relative;overflow:hidden}
.ctl{position:absolute;box-sizing:border-box;margin:0}
.btn{font:inherit;color:var(--text);background:var(--btn);border:1px solid var(--btnframe);
  border-radius:var(--radius);padding:0;white-space:nowrap;overflow:hidden}
.btn.def{box-shadow:inset 0 0 0 1px var(--btnframe)}
.btn:focus-visible,.btn:focus{outline:1px dotted var(--text);outline-offset:-4px}
.lbl{white-space:pre;tab-size:8;overflow:visible}
.lbl.wrap{white-space:pre-wrap;overflow-wrap:normal}
.chk{display:flex;align-items:center;white-space:pre;overflow:visible}
.chk input,.item input{margin:0 4px 0 1px;width:13px;height:13px;flex:none}
.list{background:var(--field);border:1px solid var(--btnframe);overflow:auto}
.item{position:absolute;left:0;right:0;display:flex;align-items:center;white-space:pre;
  overflow:hidden}
.item.cur{background:var(--sel);color:var(--seltext)}
.mark{position:absolute;outline:1px dotted #000;outline-offset:-1px;pointer-events:none;
  mix-blend-mode:difference;background:rgba(255,255,255,.08)}
.pnl.bevel{border:1px solid var(--btnframe)}
.web{border:0;background:#fff}
.grip{position:absolute;right:0;bottom:0;width:12px;height:12px;cursor:nwse-resize}
.disabled{opacity:.55}
.row{margin:8px 10px}
.row select{font:inherit}
body.busy,body.busy *{cursor:wait!important}
body.dragging iframe{pointer-events:none}
)CSS";

const char* const kScript = R"JS(
'use strict';
const D={v:0,top:0,panels:new Map(),busy:false,sound:-1,sounds:[],dlg:null,dlgEl:null,
  esc:false,runs:[],mark:null,chain:Promise.resolve()};
window.evidorDesk=D;
const desk=document.getElementById('desk');
const sleep=ms=>new Promise(r=>setTimeout(r,ms));
function post(m){return fetch('/__desk/event',{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify(m)});}
// The desk's own reports go one after another, so the program sees them in order.
function queue(m){D.chain=D.chain.then(()=>post(m)).catch(()=>{});return D.chain;}
D.post=post;D.queue=queue;
async function poll(){
  for(;;){
    try{
      const r=await fetch('/__desk/poll?since='+D.v+'&w='+innerWidth+'&h='+innerHeight,{cache:'no-store'});
      if(r.status===200){render(await r.json());continue;}
      if(r.status===403){gone();return;}
    }catch(e){}
    await sleep(300);
  }
}
function gone(){document.body.className='look-classic';desk.textContent='';}
addEventListener('pagehide',()=>navigator.sendBeacon('/__desk/bye'));
addEventListener('resize',()=>queue({t:'screen',w:innerWidth,h:innerHeight}));
let ac=null;
function audio(){try{if(!ac)ac=new AudioContext();if(ac.state==='suspended')ac.resume();}catch(e){}return ac;}
addEventListener('pointerdown',audio,true);addEventListener('keydown',audio,true);
function beep(kind){
  D.sounds.push(kind);const a=audio();if(!a)return;
  const o=a.createOscillator(),g=a.createGain(),t=a.currentTime;
  o.type=kind==='hand'?'square':'sine';
  o.frequency.value={hand:330,exclamation:660,asterisk:880,question:550}[kind]||440;
  g.gain.setValueAtTime(0.08,t);g.gain.exponentialRampToValueAtTime(0.0001,t+0.25);
  o.connect(g);g.connect(a.destination);o.start(t);o.stop(t+0.26);
}
// "&Ano": "A" underlined and the access key "a"; "&&" is one "&".
function caption(el,text){
  el.textContent='';let key='';let i=0;
  while(i<text.length){
    const c=text[i];
    if(c==='&'&&i+1<text.length){
      const n=text[i+1];
      if(n==='&'){el.append('&');i+=2;continue;}
      const u=document.createElement('u');u.textContent=n;el.append(u);
      if(!key)key=n.toLowerCase();i+=2;continue;
    }
    let j=text.indexOf('&',i);if(j<0)j=text.length;if(j===i)j=i+1;
    el.append(text.slice(i,j));i=j;
  }
  return key;
}
function el(tag,cls,parent){const e=document.createElement(tag);if(cls)e.className=cls;if(parent)parent.appendChild(e);return e;}
function px(e,l,t,w,h){e.style.left=l+'px';e.style.top=t+'px';e.style.width=w+'px';e.style.height=h+'px';}
function makePanel(key){
  const p={key,ctl:new Map(),h:0,f:null,moving:false};
  p.el=el('div','win',desk);p.cap=el('div','cap',p.el);p.title=el('span','',p.cap);
  p.x=el('button','xbox',p.cap);p.x.textContent='\u2715';p.x.tabIndex=-1;
  p.x.addEventListener('click',e=>{e.stopPropagation();queue({t:'close',w:p.h});});
  p.client=el('div','client',p.el);p.grip=el('div','grip',p.el);
  drag(p,p.cap,false);drag(p,p.grip,true);
  p.cap.addEventListener('dblclick',e=>{
    if(!p.f||p.f.b!=='sizeable'||e.target===p.x)return;
    const f=p.f;queue({t:'place',w:p.h,l:f.l,tp:f.t,wd:f.w,ht:f.ht,st:f.st===2?0:2});
  });
  return p;
}
// Moving by the caption, sizing by the grip; the program hears the result at the end.
function drag(p,handle,size){
  handle.addEventListener('pointerdown',e=>{
    if(e.button!==0||e.target===p.x||!p.f||p.f.st===2)return;
    if(size&&p.f.b!=='sizeable')return;
    e.preventDefault();handle.setPointerCapture(e.pointerId);
    const f=p.f,x0=e.clientX,y0=e.clientY,g={l:f.l,t:f.t,w:f.w,h:f.ht};
    p.moving=true;document.body.classList.add('dragging');
    const move=ev=>{
      const dx=ev.clientX-x0,dy=ev.clientY-y0;
      if(size){
        g.w=Math.max(f.min[0],Math.min(f.max[0],f.w+dx));g.h=Math.max(f.min[1],Math.min(f.max[1],f.ht+dy));
        px(p.el,f.l,f.t,g.w,g.h);
        px(p.client,0,0,g.w-2*f.bw,g.h-2*f.bw-f.caph);p.client.style.position='relative';p.client.style.left='';p.client.style.top='';
      }else{g.l=f.l+dx;g.t=f.t+dy;p.el.style.left=g.l+'px';p.el.style.top=g.t+'px';}
    };
    const up=()=>{
      handle.removeEventListener('pointermove',move);handle.removeEventListener('pointerup',up);
      handle.removeEventListener('pointercancel',up);
      p.moving=false;document.body.classList.remove('dragging');
      queue({t:'place',w:p.h,l:g.l,tp:g.t,wd:g.w,ht:g.h,st:0});
    };
    handle.addEventListener('pointermove',move);handle.addEventListener('pointerup',up);
    handle.addEventListener('pointercancel',up);
  });
}
function makeControl(p,c){
  let e;
  switch(c.k){
    case 'button':
      e=el('button','ctl btn');e.type='button';
      e.addEventListener('click',()=>queue({t:'button',w:p.h,c:c.n}));break;
    case 'label':e=el('div','ctl lbl');break;
    case 'image':e=el('div','ctl img');break;
    case 'check':{
      e=el('label','ctl chk');e.box=el('input','',e);e.box.type='checkbox';e.text=el('span','',e);
      e.addEventListener('click',ev=>{ev.preventDefault();queue({t:'check',w:p.h,c:c.n});});break;}
    case 'list':e=el('div','ctl list');e.items=[];e.marks=[];listEvents(p,e,c.n);break;
    case 'panel':e=el('div','ctl pnl');e.text=el('span','',e);break;
    case 'browser':e=el('iframe','ctl web');e.name=c.n;break;
    default:e=el('div','ctl');
  }
  e.kind=c.k;return e;
}
const icons={
  hand:'<svg viewBox="0 0 32 32" width="32" height="32"><circle cx="16" cy="16" r="14" fill="#d22"/><path d="M10 10l12 12M22 10l-12 12" stroke="#fff" stroke-width="3.5"/></svg>',
  exclamation:'<svg viewBox="0 0 32 32" width="32" height="32"><path d="M16 2l15 27H1z" fill="#f5c400" stroke="#8a6d00"/><rect x="14.5" y="10" width="3" height="11" fill="#000"/><rect x="14.5" y="23" width="3" height="3" fill="#000"/></svg>',
  asterisk:'<svg viewBox="0 0 32 32" width="32" height="32"><circle cx="16" cy="16" r="14" fill="#2a6fd6"/><rect x="14.5" y="13" width="3" height="11" fill="#fff"/><rect x="14.5" y="7" width="3" height="3" fill="#fff"/></svg>',
  question:'<svg viewBox="0 0 32 32" width="32" height="32"><circle cx="16" cy="16" r="14" fill="#2a6fd6"/><text x="16" y="23" font-size="20" font-weight="bold" text-anchor="middle" fill="#fff" font-family="sans-serif">?</text></svg>'};
function updateControl(p,e,c){
  e.c=c;px(e,c.l,c.t,c.w,c.h);e.style.display=c.vis?'':'none';
  e.classList.toggle('disabled',!c.en);
  switch(c.k){
    case 'button':
      if(e.capText!==c.cap){e.capText=c.cap;e.key=caption(e,c.cap);}
      e.disabled=!c.en;e.classList.toggle('def',c.def);e.tabIndex=c.tab+1;break;
    case 'label':
      if(e.capText!==c.cap){e.capText=c.cap;caption(e,c.cap);}
      e.classList.toggle('wrap',c.wrap);e.style.textAlign=c.al;break;
    case 'image':if(e.icon!==c.icon){e.icon=c.icon;e.innerHTML=icons[c.icon]||'';}break;
    case 'check':
      if(e.capText!==c.cap){e.capText=c.cap;e.key=caption(e.text,c.cap);}
      e.box.checked=c.chk;e.box.disabled=!c.en;e.box.tabIndex=c.tab+1;break;
    case 'list':updateList(p,e,c);break;
    case 'panel':e.classList.toggle('bevel',c.bevel);e.text.textContent=c.cap;
      e.style.textAlign='center';break;
    case 'browser':
      if(c.url&&e.dataset.url!==c.url){
        e.dataset.url=c.url;
        if(D.mark&&!D.mark.state)D.mark.state=performance.now();
        // The old page stays painted until the new one has something to show.
        if(e.getAttribute('src')&&e.contentWindow){try{e.contentWindow.location.replace(c.url);}catch(x){e.src=c.url;}}
        else e.src=c.url;
      }
      break;
  }
}
function updateList(p,e,c){
  while(e.items.length>c.items.length)e.items.pop().remove();
  while(e.items.length<c.items.length){
    const i=e.items.length,it=el('div','item',e);it.box=el('input','',it);it.box.type='checkbox';
    it.box.tabIndex=-1;it.text=el('span','',it);it.index=i;e.items.push(it);
  }
  c.items.forEach((v,i)=>{
    const it=e.items[i];it.style.top=i*c.ih+'px';it.style.height=c.ih+'px';
    if(it.text.textContent!==v[0])it.text.textContent=v[0];it.box.checked=v[1];
    it.classList.toggle('cur',i===c.idx);
  });
  e.marks.forEach(m=>m.remove());
  e.marks=c.marks.map(r=>{const m=el('div','mark',e);px(m,r[0],r[1],r[2]-r[0],r[3]-r[1]);return m;});
}
// Check boxes of the items, the current item, and dragging an item onto another.
function listEvents(p,e,name){
  e.addEventListener('click',ev=>{
    const it=ev.target.closest('.item');if(!it)return;
    if(ev.target===it.box){ev.preventDefault();queue({t:'item-check',w:p.h,c:name,i:it.index});}
  });
  e.addEventListener('pointerdown',ev=>{
    const it=ev.target.closest('.item');if(!it||ev.button!==0||ev.target===it.box)return;
    queue({t:'item-select',w:p.h,c:name,i:it.index});
    if(!e.c||!e.c.drag)return;
    ev.preventDefault();e.setPointerCapture(ev.pointerId);
    const st={from:it.index,x0:ev.clientX,y0:ev.clientY,on:false,inside:false,over:-2};
    const at=ev2=>{const r=e.getBoundingClientRect();
      return {x:Math.round(ev2.clientX-r.left-e.clientLeft),y:Math.round(ev2.clientY-r.top-e.clientTop+e.scrollTop),
        inside:ev2.clientX>=r.left&&ev2.clientX<r.right&&ev2.clientY>=r.top&&ev2.clientY<r.bottom};};
    const move=ev2=>{
      if(!st.on&&Math.abs(ev2.clientX-st.x0)+Math.abs(ev2.clientY-st.y0)<5)return;
      st.on=true;const q=at(ev2);
      const idx=q.inside?Math.floor(q.y/e.c.ih):-2;
      if(q.inside&&(!st.inside||idx!==st.over)){
        queue({t:'drag-over',w:p.h,c:name,x:q.x,y:q.y,s:st.inside?'move':'enter',from:st.from});
      }else if(!q.inside&&st.inside){
        queue({t:'drag-over',w:p.h,c:name,x:q.x,y:q.y,s:'leave',from:st.from});
      }
      st.inside=q.inside;st.over=idx;
    };
    const up=ev2=>{
      e.removeEventListener('pointermove',move);e.removeEventListener('pointerup',up);
      if(st.on){const q=at(ev2);
        if(q.inside)queue({t:'drag-drop',w:p.h,c:name,x:q.x,y:q.y});
        else queue({t:'drag-drop',w:p.h,c:name,x:-1,y:-1});}
    };
    e.addEventListener('pointermove',move);e.addEventListener('pointerup',up);
  });
}
function updatePanel(p,w,z){
  const f=w.f;p.h=f.h;p.f=f;const e=p.el;
  e.style.zIndex=z+1;
  e.className='win b-'+f.b+((D.top&&f.h!==D.top)||w.closing?' inactive':'')+(w.closing?' closing':'');
  e.style.borderWidth=f.bw+'px';
  if(p.title.textContent!==f.cap)p.title.textContent=f.cap;
  p.cap.style.height=p.cap.style.lineHeight=f.caph+'px';p.cap.style.display=f.caph?'':'none';
  p.x.style.display=f.b==='none'?'none':'';
  p.grip.style.display=f.b==='sizeable'&&f.st!==2?'':'none';
  if(!p.moving){
    if(f.st===2)px(e,0,0,innerWidth,innerHeight);else px(e,f.l,f.t,f.w,f.ht);
    p.client.style.width=f.cw+'px';p.client.style.height=f.ch+'px';
  }
  p.client.style.fontSize=(f.fpx/100)+'px';p.client.style.lineHeight=f.lh+'px';
  p.client.dir=f.rtl?'rtl':'ltr';
  const seen=new Set();
  for(const c of f.ctl){
    seen.add(c.n);let ce=p.ctl.get(c.n);
    if(!ce||ce.kind!==c.k){if(ce)ce.remove();ce=makeControl(p,c);p.ctl.set(c.n,ce);}
    const host=c.p&&p.ctl.get(c.p)?p.ctl.get(c.p):p.client;
    if(ce.parentNode!==host)host.appendChild(ce);
  }
  for(const c of f.ctl)updateControl(p,p.ctl.get(c.n),c);
  for(const [n,ce] of p.ctl)if(!seen.has(n)){ce.remove();p.ctl.delete(n);}
}
function render(s){
  const t0=performance.now(),marked=D.mark&&!D.mark.state;
  draw(s);
  if(marked&&D.mark&&D.mark.state)D.mark.render=performance.now()-t0;
}
function draw(s){
  const first=D.sound<0;
  D.v=s.v;const oldTop=D.top;D.top=s.top;D.busy=s.cursor==='wait';
  document.body.className='look-'+s.look+(D.busy?' busy':'')+(document.body.classList.contains('dragging')?' dragging':'');
  if(first)D.sound=s.sound[0];else if(s.sound[0]!==D.sound){D.sound=s.sound[0];beep(s.sound[1]);}
  const keep=new Set();
  s.win.forEach((w,i)=>{keep.add(w.key);let p=D.panels.get(w.key);
    if(!p){p=makePanel(w.key);D.panels.set(w.key,p);}updatePanel(p,w,i);});
  for(const [k,p] of D.panels)if(!keep.has(k)){p.el.remove();D.panels.delete(k);}
  for(const f of document.querySelectorAll('iframe')){
    try{f.contentDocument.documentElement.classList.toggle('evidor-busy',D.busy);}catch(e){}
  }
  renderDialog(s.dlg);
  if(D.top&&D.top!==oldTop)focusTop();
}
function topPanel(){for(const p of D.panels.values())if(p.h===D.top)return p;return null;}
function focusTop(){
  const p=topPanel();if(!p)return;
  let b=null;for(const ce of p.ctl.values())if(ce.kind==='button'&&ce.c.vis&&ce.c.en&&(ce.c.def||!b))b=ce.c.def?ce:(b||ce);
  if(b)b.focus();
}
function key(e){
  if(e.key==='Escape'){
    if(e.type==='keydown'){
      if(!D.esc){D.esc=true;queue({t:'key',key:'Escape',down:true});}
      if(!e.repeat){if(D.dlg)queue({t:'file-cancel',d:D.dlg.id});else if(D.top)queue({t:'escape',w:D.top});}
    }else{D.esc=false;queue({t:'key',key:'Escape',down:false});}
    e.preventDefault();return;
  }
  if(e.type!=='keydown'||!D.top||D.dlg)return;
  const a=document.activeElement;
  if(e.key==='Enter'){
    if(a&&(a.tagName==='BUTTON'||a.tagName==='IFRAME'))return;
    queue({t:'enter',w:D.top});e.preventDefault();return;
  }
  if(e.key.length===1&&!e.ctrlKey&&!e.metaKey&&!(a&&a.tagName==='IFRAME')){
    const p=topPanel();if(!p)return;const k=e.key.toLowerCase();
    for(const ce of p.ctl.values()){
      if((ce.kind==='button'||ce.kind==='check')&&ce.key===k&&ce.c.vis&&ce.c.en){
        queue({t:ce.kind==='button'?'button':'check',w:p.h,c:ce.c.n});e.preventDefault();return;
      }
    }
  }
}
document.addEventListener('keydown',key,true);document.addEventListener('keyup',key,true);
window.evidorKey=key;
// A key released while the tab had no focus would look held for ever.
addEventListener('blur',()=>{if(D.esc){D.esc=false;queue({t:'key',key:'Escape',down:false});}});
function accept(patterns){
  if(!patterns||patterns.some(x=>x==='*.*'||x==='*'))return '';
  return patterns.filter(x=>x.startsWith('*.')).map(x=>x.slice(1)).join(',');
}
// The file-open dialog: the browser's file picker; the chosen file goes up to the program.
function renderDialog(d){
  if(!d){if(D.dlgEl){D.dlgEl.remove();D.dlgEl=null;}D.dlg=null;return;}
  if(D.dlg&&D.dlg.id===d.id)return;
  if(D.dlgEl)D.dlgEl.remove();
  D.dlg=d;const w=el('div','win b-dialog filedlg',desk);D.dlgEl=w;
  w.style.zIndex=10000;w.style.borderWidth='3px';
  const W=440,H=170;px(w,Math.max(0,(innerWidth-W)>>1),Math.max(0,(innerHeight-H)>>1),W,H);
  const cap=el('div','cap',w);cap.style.height=cap.style.lineHeight='22px';cap.textContent=d.cap;
  const body=el('div','client',w);body.style.height=(H-28)+'px';
  const r1=el('div','row',body);el('span','',r1).textContent='Typ souborů: ';
  const sel=el('select','',r1);
  d.filters.forEach((f,i)=>{const o=el('option','',sel);o.textContent=f[0];o.value=i;});
  sel.selectedIndex=Math.max(0,Math.min(d.filters.length-1,d.index-1));
  const r2=el('div','row',body);const input=el('input','',r2);input.type='file';
  const setAccept=()=>{const f=d.filters[sel.selectedIndex];input.accept=f?accept(f[1]):'';};
  setAccept();sel.addEventListener('change',setAccept);
  const status=el('div','row',body);
  const r3=el('div','row',body);r3.style.textAlign='right';
  const cancel=el('button','btn',r3);cancel.type='button';cancel.textContent='Storno';
  cancel.style.width='75px';cancel.style.height='25px';
  cancel.addEventListener('click',()=>queue({t:'file-cancel',d:d.id}));
  input.addEventListener('change',()=>{
    const file=input.files[0];if(!file)return;status.textContent='Nahrávám\u2026';
    fetch('/__desk/upload?d='+d.id+'&name='+encodeURIComponent(file.name),{method:'POST',body:file})
      .then(r=>{if(!r.ok)status.textContent='Soubor se nepodařilo nahrát.';})
      .catch(()=>{status.textContent='Soubor se nepodařilo nahrát.';});
  });
  try{input.showPicker();}catch(e){}
}
// Timings of the way from a click to the next page, for measurements.
D.clicked=()=>{D.mark={click:performance.now()};};
D.loaded=(w,v,t)=>{
  const m=D.mark;if(!m)return;m.load=performance.now();Object.assign(m,t||{});
  requestAnimationFrame(()=>requestAnimationFrame(()=>{m.shown=performance.now();D.runs.push(m);D.mark=null;}));
};
poll();
)JS";

const char* const kBridge = R"JS(
(function(W,C,V){'use strict';
var P=window.parent!==window?window.parent:null,desk=null;
try{desk=P&&P.evidorDesk;}catch(e){}
function snap(){
  var out=[],all=document.querySelectorAll('input,select,textarea,button');
  for(var i=0;i<all.length;i++){var e=all[i];
    out.push({n:e.name||'',i:e.id||'',k:e.type||e.tagName.toLowerCase(),v:e.value==null?'':String(e.value),c:!!e.checked});}
  return out;
}
function apply(r){
  if(!r)return;
  (r.set||[]).forEach(function(p){var e=document.getElementsByName(p[0])[0]||document.getElementById(p[0]);if(e)e.value=p[1];});
  if(r.a==='page'){try{frameElement.dataset.url=r.url;}catch(e){}location.replace(r.url);}
}
function send(m){
  m.w=W;m.c=C;m.v=V;
  return fetch('/__desk/event',{method:'POST',headers:{'Content-Type':'application/json'},body:JSON.stringify(m)})
    .then(function(r){return r.status===200?r.json():null;}).then(apply,function(){});
}
document.addEventListener('click',function(e){
  var t=e.target,a=t&&t.closest?t.closest('a[href],area[href]'):null;
  if(!a)return;
  e.preventDefault();
  if(desk)desk.clicked();
  var t0=performance.now();
  send({t:'click',href:a.getAttribute('href'),doc:snap()});
  if(desk&&desk.mark)desk.mark.bridge=performance.now()-t0;
},true);
document.addEventListener('auxclick',function(e){
  var t=e.target;if(t&&t.closest&&t.closest('a[href],area[href]'))e.preventDefault();
},true);
document.addEventListener('submit',function(e){
  e.preventDefault();var s=e.submitter;
  send({t:'submit',doc:snap(),sub:s&&s.name||''});
},true);
HTMLFormElement.prototype.submit=function(){send({t:'submit',doc:snap(),sub:''});};
function key(e){if(e.key==='Escape'&&P&&P.evidorKey)P.evidorKey(e);}
document.addEventListener('keydown',key,true);document.addEventListener('keyup',key,true);
var st=document.createElement('style');
st.textContent='.evidor-busy,.evidor-busy *{cursor:wait!important}';
document.documentElement.appendChild(st);
if(desk&&desk.busy)document.documentElement.classList.add('evidor-busy');
addEventListener('load',function(){
  if(!desk)return;
  var t={},n=performance.getEntriesByType('navigation')[0],o=performance.timeOrigin-P.performance.timeOrigin;
  if(n){t.request=o+n.requestStart;t.response=o+n.responseEnd;t.ready=o+n.domContentLoadedEventEnd;
    (n.serverTiming||[]).forEach(function(x){if(x.name==='desk')t.server=x.duration;});}
  desk.loaded(W,V,t);
});
})()JS";

// A JSON string of ASCII characters only: everything else as \u escapes.
std::string QuoteAscii(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned cp = c;
    std::size_t n = 1;
    if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size()) {
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
      n = 2;
    } else if (c >= 0xE0 && c < 0xF0 && i + 2 < text.size()) {
      cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
      n = 3;
    } else if (c >= 0x80) {
      cp = 0xFFFD;
    }
    i += n;
    if (cp >= 0x20 && cp < 0x7F && cp != '"' && cp != '\\' && cp != '<' && cp != '>') {
      out += static_cast<char>(cp);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", cp & 0xFFFFu);
      out += buf;
    }
  }
  return out + "\"";
}

std::size_t FindTag(const std::string& page, const std::string& tag) {
  for (std::size_t i = 0; i + tag.size() + 1 < page.size(); ++i) {
    if (page[i] != '<') continue;
    bool match = true;
    for (std::size_t k = 0; k < tag.size() && match; ++k) {
      char c = page[i + 1 + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      match = c == tag[k];
    }
    if (!match) continue;
    char after = page[i + 1 + tag.size()];
    if (after == '>' || after == ' ' || after == '\t' || after == '\r' || after == '\n' ||
        after == '/') {
      std::size_t close = page.find('>', i);
      return close == std::string::npos ? std::string::npos : close + 1;
    }
  }
  return std::string::npos;
}

}  // namespace

const std::string& DeskPage() {
  static const std::string page = [] {
    std::string style = kStyle;
    std::string font = metrics::kFontFamily;
    std::size_t at = style.find("FONT");
    style.replace(at, 4, font);
    return "<!DOCTYPE html>\n<html lang=\"cs\"><head><meta charset=\"utf-8\">"
           "<title>Evidor</title><style>" +
           style + "</style></head><body class=\"look-classic\"><div id=\"desk\"></div><script>" +
           std::string(kScript) + "</script></body></html>\n";
  }();
  return page;
}

std::string BridgeElement(std::uint64_t window, const std::string& control,
                          std::uint64_t version) {
  // The script ends with the opening parenthesis of its call: the arguments follow.
  std::string script = kBridge;
  return "<script>" + script + std::to_string(window) + "," + QuoteAscii(control) + "," +
         std::to_string(version) + ")</script>";
}

std::string InjectBridge(const std::string& page, const std::string& element) {
  std::size_t at = FindTag(page, "head");
  if (at == std::string::npos) at = FindTag(page, "html");
  if (at == std::string::npos) at = 0;
  std::string out;
  out.reserve(page.size() + element.size());
  out.append(page, 0, at);
  out += element;
  out.append(page, at, std::string::npos);
  return out;
}

}  // namespace evidor::desk::page
